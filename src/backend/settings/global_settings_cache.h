#pragma once
// The process's one copy of the cloud's global settings. Readers and refreshes may run
// on any thread: the cached object is only ever taken or replaced as a whole.

#include <memory>
#include <mutex>
#include <optional>

#include "backend/runtime/cloud_api.h"
#include "core/json.h"
#include "core/time.h"

namespace qa {

class GlobalSettingsCache {
 public:
  // Refreshes fetch through cloud, which must outlive the cache.
  explicit GlobalSettingsCache(CloudAPI& cloud, const Clock& clock = SystemClock::instance());

  // Without refresh: a copy of the cache, or {} before the first successful fetch; no
  // network. With refresh: fetches; a successful envelope's data object replaces the
  // cache (a missing data counts as {}), anything else leaves it and returns its copy.
  Json load_global_settings(bool refresh = false);

  // When the cache was last replaced; nullopt before that.
  std::optional<TimePoint> fetched_at() const;

 private:
  std::shared_ptr<const Json> snapshot() const;

  CloudAPI& cloud_;
  const Clock& clock_;
  mutable std::mutex mu_;  // guards cached_ and fetched_at_
  std::shared_ptr<const Json> cached_;
  std::optional<TimePoint> fetched_at_;
};

}  // namespace qa
