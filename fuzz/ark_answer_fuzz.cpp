// The answer extraction on any JSON value: a trimmed text, and never a crash on
// deep or odd shapes.

#include "backend/capture/ark_client.h"
#include "core/text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qa;
  const std::optional<Json> value = parse_json(fuzz::text(data, size));
  if (!value) return 0;
  const std::string answer = extract_analysis_text(*value);
  fuzz::check(answer == trim(answer), "answer is trimmed");
  return 0;
}
