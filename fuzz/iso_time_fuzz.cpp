// ISO 8601 parsing on any text; what parses writes back as a time that parses again.

#include "core/time.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qa;
  const std::string_view in = fuzz::text(data, size);
  if (auto t = parse_iso(in)) {
    const std::string written = format_iso_local(*t);
    fuzz::check(parse_iso(written).has_value(), "a written time parses again");
  }
  if (auto d = parse_date(in)) {
    fuzz::check(parse_date(format_date(*d)).has_value(), "a written date parses again");
  }
  return 0;
}
