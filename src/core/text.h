#pragma once
// UTF-8 text helpers. Lengths and cuts count code points, never bytes.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qa {

// Decodes UTF-8; a byte that does not start a valid sequence decodes to itself
// (0x80..0xFF), so every input has a defined code-point count.
std::u32string utf8_decode(std::string_view text);
std::string utf8_encode(std::u32string_view text);
void utf8_append(std::string& out, char32_t cp);

// Number of code points.
std::size_t utf8_length(std::string_view text);
// The first n code points.
std::string utf8_prefix(std::string_view text, std::size_t n);
bool utf8_valid(std::string_view text);

// Unicode white space as Python's str.isspace sees it (U+3000 included).
bool is_unicode_space(char32_t cp);
// Unicode decimal digit (category Nd); unicode_digit_value gives its value 0..9.
bool is_unicode_decimal(char32_t cp);
int unicode_digit_value(char32_t cp);

std::string trim(std::string_view text);

// text on one line of at most max_code_points: every run of line breaks and control
// characters (with the blanks beside it) becomes one blank, and a longer text is cut
// and ends in "…". Invalid UTF-8 bytes pass as they decode.
std::string one_line_excerpt(std::string_view text, std::size_t max_code_points);

std::string ascii_lower(std::string_view text);
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);
std::vector<std::string> split(std::string_view text, char sep);

// &, < and > as entities; with quotes also " and ' (&quot; and &#x27;), for HTML
// attributes. Everything else passes unchanged.
std::string escape_markup(std::string_view text, bool quotes);

// Lower-case hexadecimal of raw bytes.
std::string hex_lower(std::string_view bytes);

// One decimal, rounding halves to even ("2.25" -> "2.2", "2.35" -> "2.4" as doubles
// hold them).
std::string format_one_decimal(double value);
// 1234567 -> "1,234,567".
std::string thousands(long long value);

// The parts joined into one text. Also keeps GCC 12 from warning falsely about a
// chain of + on a temporary string.
std::string concat(std::initializer_list<std::string_view> parts);

}  // namespace qa
