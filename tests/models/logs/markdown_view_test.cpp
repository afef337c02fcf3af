#include "models/logs/markdown_view.h"

#include <gtest/gtest.h>

namespace qa {
namespace {

TEST(MarkdownView, EscapesEveryHtmlCharacter) {
  EXPECT_EQ(h("a&b<c>d\"e'f&amp;"), "a&amp;b&lt;c&gt;d&quot;e&#x27;f&amp;amp;");
}

TEST(MarkdownView, InlineTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"**粗体 `代码`**", "<strong>粗体 <code>代码</code></strong>"},
      {"`**x**`", "<code>**x**</code>"},
      {"`a<b` and `c`", "<code>a&lt;b</code> and <code>c</code>"},
      {"``", "``"},
      {"```a`", "``<code>a</code>"},
      {"***a**", "*<strong>a</strong>"},
      {"**a*b**", "**a*b**"},
      {"****", "****"},
      {"**a** **b**", "<strong>a</strong> <strong>b</strong>"},
      {"**a `*` b**", "<strong>a <code>*</code> b</strong>"},
      {"*it* _it_ [l](http://x) ![i](y)", "*it* _it_ [l](http://x) ![i](y)"},
      {"<b onclick=\"x\">", "&lt;b onclick=&quot;x&quot;&gt;"},
      {"`<script>`", "<code>&lt;script&gt;</code>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(render_inline_markdown(in), out) << in;
}

TEST(MarkdownView, BlockTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"# 标题\n- a\n- **b**\n\n正文 `x<y`",
       "<h2>标题</h2>\n<ul>\n<li>a</li>\n<li><strong>b</strong></li>\n</ul>\n"
       "<p>正文 <code>x&lt;y</code></p>"},
      {"1. 第一项\r\n2) 第二项", "<ul>\n<li>第一项</li>\n<li>第二项</li>\n</ul>"},
      {"##### 五级", "<p>##### 五级</p>"},
      {"#标题", "<p>#标题</p>"},
      {"## a\n### b\n#### c", "<h3>a</h3>\n<h4>b</h4>\n<h5>c</h5>"},
      {"#\u3000全角空格", "<h2>全角空格</h2>"},
      {"<script>", "<p>&lt;script&gt;</p>"},
      {"一\r二\n三", "<p>一</p>\n<p>二</p>\n<p>三</p>"},
      {"- a\n  - nested\n* b\n\u0663. arabic digit",
       "<ul>\n<li>a</li>\n<li>nested</li>\n<li>b</li>\n<li>arabic digit</li>\n</ul>"},
      {"- a\ntext\n- b", "<ul>\n<li>a</li>\n</ul>\n<p>text</p>\n<ul>\n<li>b</li>\n</ul>"},
      {"-a\n1.a\n> q\n---\n```", "<p>-a</p>\n<p>1.a</p>\n<p>&gt; q</p>\n<p>---</p>\n<p>```</p>"},
      {"-", "<p>-</p>"},
      {"&emsp;&emsp;", "<p>&amp;emsp;&amp;emsp;</p>"},
      {"", "<p>（无内容）</p>"},
      {" \n\t\n\u3000\r\n", "<p>（无内容）</p>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(render_markdown(in), out) << in;
}

}  // namespace
}  // namespace qa
