// The property-list reader on any bytes; what it reads writes back, when the writer
// takes it (data comes back as raw bytes, which the writer refuses by design), as a
// plist that reads again.

#include <stdexcept>

#include "backend/platform/plist.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qa;
  const std::optional<Json> value = parse_plist(fuzz::text(data, size));
  if (!value) return 0;
  std::string written;
  try {
    written = write_plist_xml(*value);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  fuzz::check(parse_plist(written).has_value(), "a written plist reads again");
  return 0;
}
