#pragma once
// The records of past days, slimmed to what previews and searches read, so that a
// second search over the same month does not list every record again. A day is kept
// with the count the cloud gave for it; a later count that differs (a late upload, a
// deletion) means the day is read again. Today and yesterday are never kept: records
// still arrive for them.

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/json.h"

namespace qa {

class DayRecordCache {
 public:
  explicit DayRecordCache(std::size_t max_days = 400) : max_days_(max_days) {}

  // Keys are the day (YYYY-MM-DD) followed by whatever tells users and devices apart.
  // The day's records when they were kept with this count.
  std::optional<Json> find(const std::string& key, long long count) const;
  // Keeps the slimmed records under key with the count they were listed with.
  void store(const std::string& key, long long count, const Json& records);
  std::size_t size() const;

  // A record with only the members that previews and searches read.
  static Json slim(const Json& record);

 private:
  struct Day {
    long long count;
    Json records;
  };
  const std::size_t max_days_;
  mutable std::mutex mu_;  // guards days_
  std::map<std::string, Day> days_;
};

}  // namespace qa
