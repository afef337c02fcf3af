#include "controllers/web_recorder/status_ring.h"

#include "core/text.h"

namespace qa {

StatusRing::StatusRing(const Clock& clock, std::function<void(const std::string&)> echo)
    : clock_(clock), echo_(std::move(echo)) {}

void StatusRing::push(const std::string& text) {
  std::string line =
      format_local(clock_.now(), "%H:%M:%S") + " " + one_line_excerpt(text, MAX_TEXT);
  {
    std::lock_guard lock(mu_);
    lines_.push_back(line);
    while (lines_.size() > CAPACITY) lines_.pop_front();
  }
  // Outside the lock: the echo may be slow (a terminal) and must not hold up others.
  if (echo_) echo_(line);
}

std::vector<std::string> StatusRing::lines() const {
  std::lock_guard lock(mu_);
  return {lines_.begin(), lines_.end()};
}

}  // namespace qa
