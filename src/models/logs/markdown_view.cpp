#include "models/logs/markdown_view.h"

#include <vector>

#include "core/text.h"

namespace qa {
namespace {

// A line as a sequence of bytes and set-aside code spans (negative: span index + 1).
// Working on bytes is safe: the markers are ASCII and never occur inside a UTF-8
// multi-byte sequence.
using Tokens = std::vector<int>;

int code_token(std::size_t index) { return -static_cast<int>(index) - 1; }

// Length of the run of tokens other than `stop` starting at i.
std::size_t run_without(const Tokens& t, std::size_t i, int stop) {
  std::size_t n = 0;
  while (i + n < t.size() && t[i + n] != stop) ++n;
  return n;
}

std::size_t run_without(std::string_view s, std::size_t i, char stop) {
  std::size_t n = 0;
  while (i + n < s.size() && s[i + n] != stop) ++n;
  return n;
}

void append_tokens(std::string& out, const Tokens& t, std::size_t from, std::size_t to,
                   const std::vector<std::string>& codes) {
  for (std::size_t i = from; i < to; ++i) {
    if (t[i] >= 0) {
      out += static_cast<char>(t[i]);
    } else {
      out += "<code>" + codes[static_cast<std::size_t>(-t[i] - 1)] + "</code>";
    }
  }
}

std::size_t skip_spaces(const std::u32string& s, std::size_t i) {
  while (i < s.size() && is_unicode_space(s[i])) ++i;
  return i;
}

// "#{1,4}\s+(.+)": heading level (number of "#" + 1) and where the text starts; level 0
// when the line is no heading.
int heading(const std::u32string& line, std::size_t& text_start) {
  std::size_t hashes = 0;
  while (hashes < line.size() && line[hashes] == U'#') ++hashes;
  if (hashes < 1 || hashes > 4) return 0;
  std::size_t start = skip_spaces(line, hashes);
  if (start == hashes || start >= line.size()) return 0;
  text_start = start;
  return static_cast<int>(hashes) + 1;
}

// "[-*]\s+(.+)" or "\d+[.)]\s+(.+)".
bool list_item(const std::u32string& line, std::size_t& text_start) {
  std::size_t i = 0;
  if (!line.empty() && (line[0] == U'-' || line[0] == U'*')) {
    i = 1;
  } else {
    while (i < line.size() && is_unicode_decimal(line[i])) ++i;
    if (i == 0 || i >= line.size() || (line[i] != U'.' && line[i] != U')')) return false;
    ++i;
  }
  std::size_t start = skip_spaces(line, i);
  if (start == i || start >= line.size()) return false;
  text_start = start;
  return true;
}

}  // namespace

std::string h(std::string_view text) { return escape_markup(text, true); }

std::string render_inline_markdown(std::string_view text) {
  const std::string escaped = h(text);
  std::vector<std::string> codes;
  Tokens t;
  t.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size();) {
    if (escaped[i] == '`') {
      std::size_t n = run_without(escaped, i + 1, '`');
      if (n > 0 && i + 1 + n < escaped.size()) {
        codes.push_back(escaped.substr(i + 1, n));
        t.push_back(code_token(codes.size() - 1));
        i += n + 2;
        continue;
      }
    }
    t.push_back(static_cast<unsigned char>(escaped[i]));
    ++i;
  }

  std::string out;
  out.reserve(escaped.size() + 16);
  for (std::size_t i = 0; i < t.size();) {
    if (t[i] == '*' && i + 1 < t.size() && t[i + 1] == '*') {
      std::size_t n = run_without(t, i + 2, '*');
      std::size_t close = i + 2 + n;
      if (n > 0 && close + 1 < t.size() && t[close + 1] == '*') {
        out += "<strong>";
        append_tokens(out, t, i + 2, close, codes);
        out += "</strong>";
        i = close + 2;
        continue;
      }
    }
    append_tokens(out, t, i, i + 1, codes);
    ++i;
  }
  return out;
}

std::string render_markdown(std::string_view text) {
  const std::string normalized = replace_all(replace_all(text, "\r\n", "\n"), "\r", "\n");
  std::vector<std::string> parts;
  bool list_open = false;
  auto close_list = [&] {
    if (list_open) parts.emplace_back("</ul>");
    list_open = false;
  };
  for (const std::string& raw : split(normalized, '\n')) {
    const std::string line = trim(raw);
    if (line.empty()) {
      close_list();
      continue;
    }
    const std::u32string cps = utf8_decode(line);
    std::size_t start = 0;
    // The original bytes from a code-point offset, so undecodable bytes stay as they are.
    auto body = [&] {
      return render_inline_markdown(line.substr(utf8_prefix(line, start).size()));
    };
    if (int level = heading(cps, start)) {
      close_list();
      const std::string n = std::to_string(level);
      parts.push_back("<h" + n + ">" + body() + "</h" + n + ">");
    } else if (list_item(cps, start)) {
      if (!list_open) parts.emplace_back("<ul>");
      list_open = true;
      parts.push_back("<li>" + body() + "</li>");
    } else {
      close_list();
      parts.push_back("<p>" + render_inline_markdown(line) + "</p>");
    }
  }
  close_list();
  if (parts.empty()) return "<p>（无内容）</p>";
  std::string out = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) out += "\n" + parts[i];
  return out;
}

}  // namespace qa
