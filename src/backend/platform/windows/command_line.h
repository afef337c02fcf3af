#pragma once
// One argument added to a Windows command line, quoted by the rules CommandLineToArgvW
// (and the C runtime) read back.

#include <string>
#include <vector>

#include "core/wide_text.h"

namespace qa {

inline void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The program and its arguments (UTF-8) as one command line for CreateProcessW.
inline std::wstring command_line_of(const std::wstring& app, const std::vector<std::string>& args) {
  std::wstring line;
  append_quoted(line, app);
  for (const auto& a : args) {
    line += L' ';
    append_quoted(line, to_wide(a));
  }
  return line;
}

}  // namespace qa
