// The front end's DesktopApi type and its mock against the operations the program
// registers: the same names both ways, and in the type the same arguments, optional
// exactly where the program has a default.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/text.h"
#include "support/api_fixture.h"

namespace qa {
namespace {

struct Param {
  std::string name;
  bool optional = false;
  bool operator==(const Param&) const = default;
};
using Shapes = std::map<std::string, std::vector<Param>>;

std::string front_end_file(const std::string& relative) {
  const auto text = read_file(std::filesystem::path(QA_SOURCE_DIR) / "webui" / "src" / relative);
  EXPECT_TRUE(text) << relative;
  return text.value_or("");
}

// The text between the line that opens with `opening` and the next line that is
// `closing` alone.
std::vector<std::string> block_lines(const std::string& text, const std::string& opening,
                                     const std::string& closing) {
  std::vector<std::string> lines;
  bool inside = false;
  for (const auto& line : split(text, '\n')) {
    if (!inside) {
      inside = line.rfind(opening, 0) == 0;
      continue;
    }
    if (line == closing) return lines;
    lines.push_back(line);
  }
  ADD_FAILURE() << "no block " << opening;
  return {};
}

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// The identifier at the start of text, "" when there is none.
std::string leading_name(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && is_name_char(text[n])) ++n;
  return std::string(text.substr(0, n));
}

// "a?: T, b: { c: U }" -> a (optional), b: commas split only outside brackets.
std::vector<Param> parse_params(std::string_view text) {
  std::vector<Param> params;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ',';
    if (c == '(' || c == '{' || c == '[' || c == '<') ++depth;
    if (c == ')' || c == '}' || c == ']' || c == '>') --depth;
    if (c != ',' || depth != 0) continue;
    const std::string part = trim(std::string(text.substr(start, i - start)));
    start = i + 1;
    if (part.empty()) continue;
    const std::string name = leading_name(part);
    params.push_back({name, part.compare(name.size(), 1, "?") == 0});
  }
  return params;
}

// The methods of `export interface DesktopApi`: "  name(params): Promise<...>".
Shapes front_end_type() {
  Shapes shapes;
  for (const auto& line :
       block_lines(front_end_file("api/types.ts"), "export interface DesktopApi {", "}")) {
    const std::string text = trim(line);
    const std::string name = leading_name(text);
    if (name.empty() || text.compare(name.size(), 1, "(") != 0) continue;
    const std::size_t close = text.find("): Promise<");
    if (close == std::string::npos) {
      ADD_FAILURE() << "unread method line: " << line;
      continue;
    }
    shapes[name] =
        parse_params(std::string_view(text).substr(name.size() + 1, close - name.size() - 1));
  }
  return shapes;
}

// The members of the mock's `const api: DesktopApi = {` object, one level in.
std::vector<std::string> mock_names() {
  std::vector<std::string> names;
  for (const auto& line :
       block_lines(front_end_file("mock/mockApi.ts"), "  const api: DesktopApi = {", "  }")) {
    if (line.rfind("    ", 0) != 0 || line.size() < 5 || line[4] == ' ') continue;
    std::string_view member = std::string_view(line).substr(4);
    if (member.rfind("async ", 0) == 0) member.remove_prefix(6);
    const std::string name = leading_name(member);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

class FrontEndOperationsTest : public test::ApiFixture {
 protected:
  Shapes program_shapes() {
    make_api();
    Shapes shapes;
    for (const auto& name : api_->dispatcher().names()) {
      auto& params = shapes[name];
      for (const auto& p : api_->dispatcher().find(name)->params) {
        params.push_back({p.name, p.default_value.has_value()});
      }
    }
    return shapes;
  }
};

std::string describe(const std::vector<Param>& params) {
  std::string text;
  for (const auto& p : params) text += p.name + (p.optional ? "? " : " ");
  return text;
}

TEST_F(FrontEndOperationsTest, TheTypeHasEveryOperationWithItsArguments) {
  const Shapes program = program_shapes();
  const Shapes front = front_end_type();
  ASSERT_FALSE(front.empty());
  for (const auto& [name, params] : program) {
    const auto it = front.find(name);
    if (it == front.end()) {
      ADD_FAILURE() << name << " is missing in DesktopApi (webui/src/api/types.ts)";
      continue;
    }
    EXPECT_EQ(it->second, params) << name << ": the front end has (" << describe(it->second)
                                  << "), the program (" << describe(params) << ")";
  }
  for (const auto& [name, params] : front) {
    EXPECT_TRUE(program.contains(name)) << name << " in DesktopApi is no operation of the program";
  }
}

TEST_F(FrontEndOperationsTest, TheMockHasEveryOperationAndNoOther) {
  const Shapes program = program_shapes();
  const std::vector<std::string> mock = mock_names();
  std::map<std::string, int> seen;
  for (const auto& name : mock) {
    ++seen[name];
    EXPECT_TRUE(program.contains(name)) << name << " in the mock is no operation of the program";
  }
  for (const auto& [name, params] : program) {
    EXPECT_EQ(seen[name], 1) << name << " in webui/src/mock/mockApi.ts";
  }
}

}  // namespace
}  // namespace qa
