// The JSON view on any value: a value that writes as JSON again.

#include "fuzz_support.h"
#include "models/logs/json_view.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qa;
  if (size < 1) return 0;
  const std::optional<Json> value = parse_json(fuzz::text(data + 1, size - 1));
  if (!value) return 0;
  const Json view = compact_json_for_view(*value, data[0]);
  (void)dump_pretty(view);
  (void)dump_compact(view);
  return 0;
}
