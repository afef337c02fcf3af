// The work-summary clean-up on any text: trimmed output, never longer than the input.

#include "core/text.h"
#include "fuzz_support.h"
#include "models/logs/summary_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qa;
  const std::string out = clean_summary_text(fuzz::text(data, size));
  fuzz::check(out.size() <= size, "clean-up never grows the text");
  fuzz::check(out == trim(out), "clean-up output is trimmed");
  return 0;
}
