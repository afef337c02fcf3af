#include "server/service/rate_limiter.h"

#include <algorithm>
#include <chrono>

namespace qa::server {
namespace {

double refill(double tokens, TimePoint from, TimePoint to, double per_minute) {
  double seconds = std::chrono::duration<double>(to - from).count();
  return std::min(per_minute, tokens + std::max(0.0, seconds) * per_minute / 60.0);
}

}  // namespace

RateLimiter::RateLimiter(const Clock& clock, double per_minute, std::size_t max_keys)
    : clock_(clock), per_minute_(per_minute), max_keys_(std::max<std::size_t>(max_keys, 1)) {}

bool RateLimiter::allow(const std::string& key) {
  if (per_minute_ <= 0) return true;
  TimePoint now = clock_.now();
  std::lock_guard lock(mu_);
  auto it = buckets_.find(key);
  if (it == buckets_.end()) {
    if (buckets_.size() >= max_keys_) prune(now);
    it = buckets_.emplace(key, Bucket{per_minute_, now}).first;
  }
  Bucket& b = it->second;
  b.tokens = refill(b.tokens, b.at, now, per_minute_);
  b.at = now;
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

// Full buckets say nothing a new one would not; when every bucket is in use the table
// starts afresh rather than grow without bound.
void RateLimiter::prune(TimePoint now) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    if (refill(it->second.tokens, it->second.at, now, per_minute_) >= per_minute_) {
      it = buckets_.erase(it);
    } else {
      ++it;
    }
  }
  if (buckets_.size() >= max_keys_) buckets_.clear();
}

}  // namespace qa::server
