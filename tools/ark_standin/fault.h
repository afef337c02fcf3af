#pragma once
// Failures the Ark stand-in can play on purpose, chosen per run or per request.

#include <chrono>
#include <optional>
#include <string_view>

namespace qa::ark {

struct Fault {
  enum class Kind { none, status, delay, reasoning_only, non_json, empty };
  Kind kind = Kind::none;
  int status = 0;                      // Kind::status
  std::chrono::milliseconds delay{0};  // Kind::delay: then a normal answer
};

// "" or "none", an HTTP status 400..599 ("429", "502"), "delay:MS", "reasoning-only",
// "non-json", "empty"; nullopt for anything else.
std::optional<Fault> parse_fault(std::string_view text);

}  // namespace qa::ark
