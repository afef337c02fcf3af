#pragma once
// Requests per minute per key (an address, a device), as token buckets that refill
// evenly and hold at most a minute's worth. Each process counts its own requests: with
// several processes behind a balancer the limit holds per process.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/time.h"

namespace qa::server {

class RateLimiter {
 public:
  // per_minute 0 lets everything through.
  RateLimiter(const Clock& clock, double per_minute, std::size_t max_keys = 100000);

  // Takes one token of `key`; false when none is left.
  bool allow(const std::string& key);

 private:
  struct Bucket {
    double tokens;
    TimePoint at;
  };
  void prune(TimePoint now);

  const Clock& clock_;
  double per_minute_;
  std::size_t max_keys_;
  std::mutex mu_;  // guards buckets_
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace qa::server
