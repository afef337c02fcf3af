#pragma once
// Counters for Prometheus: calls by route and status, their latency, calls in flight.
// Routes are the service's own paths only, so a client cannot grow the label set.

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace qa::server {

class Metrics {
 public:
  static constexpr std::array<double, 12> BUCKETS = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                     0.1,   0.25,   0.5,   1,    2.5,   5};
  // route "" counts as "other".
  void observe(const std::string& route, int status, double seconds);
  void begin() { ++in_flight_; }
  void end() { --in_flight_; }
  // The text exposition format.
  std::string render() const;

 private:
  struct Histogram {
    std::array<unsigned long long, BUCKETS.size()> buckets{};
    unsigned long long count = 0;
    double sum = 0;
  };
  mutable std::mutex mu_;  // guards calls_ and latency_
  std::map<std::pair<std::string, int>, unsigned long long> calls_;
  std::map<std::string, Histogram> latency_;
  std::atomic<long long> in_flight_{0};
};

}  // namespace qa::server
