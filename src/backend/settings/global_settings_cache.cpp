#include "backend/settings/global_settings_cache.h"

namespace qa {

GlobalSettingsCache::GlobalSettingsCache(CloudAPI& cloud, const Clock& clock)
    : cloud_(cloud), clock_(clock) {}

std::shared_ptr<const Json> GlobalSettingsCache::snapshot() const {
  std::lock_guard lock(mu_);
  return cached_;
}

std::optional<TimePoint> GlobalSettingsCache::fetched_at() const {
  std::lock_guard lock(mu_);
  return fetched_at_;
}

Json GlobalSettingsCache::load_global_settings(bool refresh) {
  if (refresh) {
    try {
      if (!cloud_.is_logged_in()) return Json::object();
      Json envelope = cloud_.get_settings();
      if (envelope.is_object() && envelope.value("success", Json(false)) == Json(true)) {
        const Json* data = find_member(envelope, "data");
        auto fresh = std::make_shared<const Json>(data ? *data : Json::object());
        if (fresh->is_object()) {
          std::lock_guard lock(mu_);
          cached_ = fresh;
          fetched_at_ = clock_.now();
          return *fresh;
        }
      }
    } catch (const std::exception&) {
      // A fetch that fails in an unexpected way counts like a failed envelope.
    }
  }
  auto cached = snapshot();
  return cached ? *cached : Json::object();
}

}  // namespace qa
