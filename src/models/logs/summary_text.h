#pragma once
// The clean-up of a work summary: the Markdown a model puts in despite being asked
// not to (code, headings, emphasis, links, runs of blank lines) taken out.

#include <string>
#include <string_view>

namespace qa {

std::string clean_summary_text(std::string_view text);

}  // namespace qa
