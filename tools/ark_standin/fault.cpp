#include "ark_standin/fault.h"

#include <charconv>

namespace qa::ark {
namespace {

std::optional<long long> number(std::string_view s) {
  long long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Fault> parse_fault(std::string_view text) {
  Fault f;
  if (text.empty() || text == "none") return f;
  if (text == "reasoning-only")
    f.kind = Fault::Kind::reasoning_only;
  else if (text == "non-json")
    f.kind = Fault::Kind::non_json;
  else if (text == "empty")
    f.kind = Fault::Kind::empty;
  else if (text.rfind("delay:", 0) == 0) {
    auto ms = number(text.substr(6));
    if (!ms || *ms < 0 || *ms > 600000) return std::nullopt;
    f.kind = Fault::Kind::delay;
    f.delay = std::chrono::milliseconds(*ms);
  } else {
    auto status = number(text);
    if (!status || *status < 400 || *status > 599) return std::nullopt;
    f.kind = Fault::Kind::status;
    f.status = static_cast<int>(*status);
  }
  return f;
}

}  // namespace qa::ark
