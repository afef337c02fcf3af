#include "api/desktop_api/day_record_cache.h"

#include <array>
#include <string_view>

namespace qa {

std::optional<Json> DayRecordCache::find(const std::string& key, long long count) const {
  std::lock_guard lock(mu_);
  const auto it = days_.find(key);
  if (it == days_.end() || it->second.count != count) return std::nullopt;
  return it->second.records;
}

void DayRecordCache::store(const std::string& key, long long count, const Json& records) {
  Json slimmed = Json::array();
  for (const auto& r : records) slimmed.push_back(slim(r));
  std::lock_guard lock(mu_);
  // Keys begin with the day: the first one is the oldest day kept.
  if (days_.size() >= max_days_ && !days_.contains(key)) days_.erase(days_.begin());
  days_[key] = {count, std::move(slimmed)};
}

std::size_t DayRecordCache::size() const {
  std::lock_guard lock(mu_);
  return days_.size();
}

Json DayRecordCache::slim(const Json& record) {
  static constexpr std::array<std::string_view, 10> kept = {"id",
                                                            "recorded_at",
                                                            "analysis",
                                                            "api_error",
                                                            "llm_skipped",
                                                            "llm_skip_reason",
                                                            "llm_skip_note",
                                                            "capture_trigger",
                                                            "manual_capture",
                                                            "screenshot_metadata"};
  Json out = Json::object();
  if (!record.is_object()) return out;
  for (const auto key : kept) {
    const Json* v = find_member(record, key);
    if (v == nullptr) continue;
    if (key != "screenshot_metadata" || !v->is_array()) {
      out[std::string(key)] = *v;
      continue;
    }
    Json names = Json::array();
    for (const auto& m : *v) {
      const Json* name = find_member(m, "display_name");
      names.push_back({{"display_name", name == nullptr ? Json(nullptr) : *name}});
    }
    out[std::string(key)] = std::move(names);
  }
  return out;
}

}  // namespace qa
