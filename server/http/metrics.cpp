#include "server/http/metrics.h"

#include <cstdio>

namespace qa::server {
namespace {

std::string number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

}  // namespace

void Metrics::observe(const std::string& route, int status, double seconds) {
  const std::string& name = route.empty() ? std::string("other") : route;
  std::lock_guard lock(mu_);
  ++calls_[{name, status}];
  Histogram& h = latency_[name];
  for (std::size_t i = 0; i < BUCKETS.size(); ++i)
    if (seconds <= BUCKETS[i]) ++h.buckets[i];
  ++h.count;
  h.sum += seconds;
}

std::string Metrics::render() const {
  std::string out;
  out += "# HELP quindle_requests_total Calls answered, by route and HTTP status.\n";
  out += "# TYPE quindle_requests_total counter\n";
  std::lock_guard lock(mu_);
  for (const auto& [key, count] : calls_)
    out += "quindle_requests_total{route=\"" + key.first + "\",status=\"" +
           std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
  out += "# HELP quindle_request_seconds Time to answer a call, by route.\n";
  out += "# TYPE quindle_request_seconds histogram\n";
  for (const auto& [route, h] : latency_) {
    for (std::size_t i = 0; i < BUCKETS.size(); ++i)
      out += "quindle_request_seconds_bucket{route=\"" + route + "\",le=\"" + number(BUCKETS[i]) +
             "\"} " + std::to_string(h.buckets[i]) + "\n";
    out += "quindle_request_seconds_bucket{route=\"" + route + "\",le=\"+Inf\"} " +
           std::to_string(h.count) + "\n";
    out += "quindle_request_seconds_sum{route=\"" + route + "\"} " + number(h.sum) + "\n";
    out +=
        "quindle_request_seconds_count{route=\"" + route + "\"} " + std::to_string(h.count) + "\n";
  }
  out += "# HELP quindle_requests_in_flight Calls being answered now.\n";
  out += "# TYPE quindle_requests_in_flight gauge\n";
  out += "quindle_requests_in_flight " + std::to_string(in_flight_.load()) + "\n";
  return out;
}

}  // namespace qa::server
