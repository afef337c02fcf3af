#include "core/text.h"

#include <gtest/gtest.h>

namespace qa {
namespace {

TEST(Utf8, LengthPrefixAndValidity) {
  EXPECT_EQ(utf8_length("中文ab"), 4u);
  EXPECT_EQ(utf8_prefix("中文ab", 1), "中");
  EXPECT_EQ(utf8_prefix("ab", 5), "ab");
  EXPECT_EQ(utf8_length("\xff"
                        "a"),
            2u);  // a stray byte counts as one
  EXPECT_TRUE(utf8_valid("中文😀"));
  EXPECT_FALSE(utf8_valid("\xc3"));
  EXPECT_FALSE(utf8_valid("\xed\xa0\x80"));  // surrogate
  EXPECT_EQ(utf8_encode(utf8_decode("a中😀")), "a中😀");
}

TEST(Trim, RemovesUnicodeSpace) {
  EXPECT_EQ(trim("\u3000 \t内容\n\u00a0"), "内容");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim("a b"), "a b");
  EXPECT_EQ(trim(" \xff "), "\xff");
}

TEST(Digits, UnicodeDecimal) {
  EXPECT_EQ(unicode_digit_value(U'7'), 7);
  EXPECT_EQ(unicode_digit_value(U'\uff13'), 3);  // fullwidth
  EXPECT_EQ(unicode_digit_value(U'\u0663'), 3);  // Arabic-Indic
  EXPECT_FALSE(is_unicode_decimal(U'a'));
  EXPECT_FALSE(is_unicode_decimal(U'\u00b2'));  // superscript two is not Nd
}

TEST(Numbers, OneDecimalAndThousands) {
  EXPECT_EQ(format_one_decimal(0.25), "0.2");
  EXPECT_EQ(format_one_decimal(0.75), "0.8");
  EXPECT_EQ(format_one_decimal(1.0), "1.0");
  EXPECT_EQ(thousands(0), "0");
  EXPECT_EQ(thousands(1234567), "1,234,567");
  EXPECT_EQ(thousands(-1000), "-1,000");
}

TEST(Text, OneLineExcerpt) {
  struct Case {
    const char* in;
    std::size_t max;
    const char* out;
  };
  const Case cases[] = {
      {"plain  text", 20, "plain  text"},
      {"a\r\nb", 20, "a b"},
      {"  a \n\n\t b\n", 20, "  a b"},
      {"\nlead", 20, "lead"},
      {"tab\x01"
       "ctl\x7f"
       "del",
       20, "tab ctl del"},
      {"行一\u2028行二", 20, "行一 行二"},
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abcde\u2026"},
      {"一二三四五六七", 4, "一二三\u2026"},
      {"a\nbcdefg", 4, "a b\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(one_line_excerpt(c.in, c.max), c.out) << c.in;
  EXPECT_EQ(utf8_length(one_line_excerpt(std::string(100000, 'x'), 300)), 300u);
}

}  // namespace
}  // namespace qa
