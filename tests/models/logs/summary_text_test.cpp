#include "models/logs/summary_text.h"

#include <gtest/gtest.h>

namespace qa {
namespace {

struct CleanCase {
  const char* what;
  const char* in;
  const char* out;
};

TEST(CleanSummaryText, RemovesEveryMarkInOrder) {
  const CleanCase cases[] = {
      {"heading, blank line, bold and code", "## 今日工作\n\n完成了**接口联调**并修复`parse_json`",
       "今日工作\n完成了接口联调并修复parse_json"},
      {"fenced block with its line breaks", "开始\n```cpp\nint x;\n```\n结束", "开始\n结束"},
      {"shortest fenced stretch", "a```x```b```y```c", "abc"},
      {"unclosed fence: its first two ticks read as an empty span", "a```b", "a`b"},
      {"empty code span", "x``y", "xy"},
      {"code is unwrapped before marks are removed", "`**重点**` 与 `# 标题`", "重点 与 标题"},
      {"hash and blank inside a sentence", "完成 # 需求评审", "完成 需求评审"},
      {"seven hashes leave one", "####### 标题", "#标题"},
      {"six hashes go", "###### 标题", "标题"},
      {"hash without white space stays", "问题#3已修复", "问题#3已修复"},
      {"white space after the marks includes line breaks", "##\n\n正文", "正文"},
      {"ideographic space after a hash", "#\u3000标题", "标题"},
      {"empty bold", "前****后", "前后"},
      {"bold may not hold a star", "**a*b**", "ab*"},
      {"italic", "这是*重点*内容", "这是重点内容"},
      {"a lone star stays", "5 * 3", "5 * 3"},
      {"link", "见[设计文档](https://example.com/a)。", "见设计文档。"},
      {"link inside bold", "**[文档](x)**", "文档"},
      {"link without text stays", "[](x)", "[](x)"},
      {"link without target stays", "[a]()", "[a]()"},
      {"the text runs from the first bracket", "[[x [a](b)", "[x [a"},
      {"a bracket pair without a target, then a link", "[a] [b](c)", "[a] b"},
      {"the target runs to the first paren", "[a](b [c](d)", "a"},
      {"runs of line feeds", "a\n\n\nb\n\nc\nd", "a\nb\nc\nd"},
      {"unicode trim", "\u3000 总结 \n", "总结"},
      {"nothing to do", "今天主要在写代码。", "今天主要在写代码。"},
      {"only marks", "```\n```", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean_summary_text(c.in), c.out) << c.what;
  }
}

// A reply (or a hostile cloud) full of "[" that never close: each would once have
// searched the rest of the text, which at this size does not end within the run.
TEST(CleanSummaryText, ManyUnclosedBracketsAreOnePass) {
  const std::size_t n = 4'000'000;
  const std::string opens(n, '[');
  EXPECT_EQ(clean_summary_text(opens + "[文档](x)"), opens + "文档");
  const std::string half_links = [&] {
    std::string text;
    for (std::size_t i = 0; i < n / 4; ++i) text += "[a](";
    return text;
  }();
  EXPECT_EQ(clean_summary_text(half_links + "]"), half_links + "]");
}

}  // namespace
}  // namespace qa
