// The Markdown view on any text: no crash, and no raw "<" of the input survives.

#include <algorithm>

#include "fuzz_support.h"
#include "models/logs/markdown_view.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qa;
  const std::string_view in = fuzz::text(data, size);
  (void)render_markdown(in);
  const std::string escaped = h(in);
  fuzz::check(escaped.find('<') == std::string::npos, "escaped text holds no <");
  (void)render_inline_markdown(in);
  return 0;
}
