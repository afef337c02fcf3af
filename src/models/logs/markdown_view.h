#pragma once
// A small, safe subset of Markdown for showing model texts and reports: every character
// of the input is escaped, so no HTML of the input ever reaches the page.

#include <string>
#include <string_view>

namespace qa {

// HTML-escapes & < > " and '.
std::string h(std::string_view text);

// One line: code spans (`x`) and bold (**x**); all else stays escaped text.
std::string render_inline_markdown(std::string_view text);

// Headings h2..h5 (# to ####), one flat bullet list for "-", "*", "1." and "1)" lines,
// one paragraph per other line. Never empty.
std::string render_markdown(std::string_view text);

}  // namespace qa
