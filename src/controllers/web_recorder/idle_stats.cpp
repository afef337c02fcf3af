#include "controllers/web_recorder/idle_stats.h"

#include <algorithm>
#include <limits>

#include "controllers/web_recorder/envelope.h"
#include "core/files.h"
#include "core/saturating.h"

namespace qa {

IdleStats::IdleStats(RecorderContext context, RecorderCloud& cloud,
                     std::filesystem::path buffer_path, std::function<int()> interval_sec)
    : context_(std::move(context)),
      cloud_(cloud),
      buffer_path_(std::move(buffer_path)),
      interval_sec_(std::move(interval_sec)),
      work_date_(local_date(context_.clock.now())) {
  load_buffer();
}

long long IdleStats::unix_now() const {
  return std::chrono::duration_cast<std::chrono::seconds>(context_.clock.now().time_since_epoch())
      .count();
}

// The buffer file may hold figures at the limits of the type; arithmetic on them stops
// there instead of wrapping.
Json IdleStats::session(long long start, long long end) const {
  long long duration;
  if (__builtin_sub_overflow(end, start, &duration))
    duration = end > start ? std::numeric_limits<long long>::max() : 0;
  return {{"start", start}, {"end", end}, {"duration", std::max(0LL, duration)}};
}

void IdleStats::update(bool is_idle, bool force) {
  std::lock_guard lock(mu_);
  const long long now = unix_now();
  const std::string today = local_date(context_.clock.now());
  if (today != work_date_) {
    sessions_ = Json::array();
    today_idle_seconds_ = 0;
    today_idle_count_ = 0;
    in_session_ = false;
    current_start_.reset();
    work_date_ = today;
    save_buffer_locked();
  }
  if (is_idle && !force) {
    if (!in_session_) {
      in_session_ = true;
      current_start_ = now;
      today_idle_count_ = saturating_add(today_idle_count_, 1);
    }
    today_idle_seconds_ = saturating_add(today_idle_seconds_, interval_sec_());
    save_buffer_locked();
  } else if (in_session_) {
    sessions_.push_back(session(current_start_.value_or(now), now));
    in_session_ = false;
    current_start_.reset();
    save_buffer_locked();
  }
}

void IdleStats::run_flush_loop() {
  while (!context_.stop.wait_for(context_.timing.idle_flush)) flush(false);
}

void IdleStats::flush(bool final) {
  {
    std::lock_guard lock(flush_mu_);
    if (flush_running_) return;
    flush_running_ = true;
  }
  struct ClearMark {
    IdleStats& stats;
    ~ClearMark() {
      std::lock_guard lock(stats.flush_mu_);
      stats.flush_running_ = false;
    }
  } clear_mark{*this};

  if (!cloud_.is_logged_in()) return;
  Figures snap;
  {
    std::lock_guard lock(mu_);
    snap = {work_date_, today_idle_seconds_, today_idle_count_, sessions_, in_session_};
    if (in_session_ && current_start_) {
      snap.sessions.push_back(session(*current_start_, unix_now()));
    }
  }
  try {
    Json envelope = cloud_.save_idle_stats(snap.work_date, snap.total_idle_seconds,
                                           snap.idle_session_count, snap.sessions);
    if (envelope_success(envelope)) {
      if (final) context_.status("闲置统计已同步到云端");
    } else {
      context_.status("闲置统计同步失败：" + string_at(envelope, "message"));
    }
  } catch (const std::exception& e) {
    context_.status(std::string("闲置统计同步异常：") + e.what());
  }
}

IdleStats::Figures IdleStats::figures() const {
  std::lock_guard lock(mu_);
  return {work_date_, today_idle_seconds_, today_idle_count_, sessions_, in_session_};
}

void IdleStats::save_buffer_locked() const {
  Json buffer = {{"work_date", work_date_},
                 {"total_idle_seconds", today_idle_seconds_},
                 {"idle_session_count", today_idle_count_},
                 {"sessions", sessions_}};
  try {
    write_file_atomic(buffer_path_, dump_pretty(buffer) + "\n");
  } catch (const std::exception&) {
    // The figures in memory stay right; the next save tries again.
  }
}

void IdleStats::load_buffer() {
  std::error_code ec;
  if (!std::filesystem::exists(buffer_path_, ec)) return;
  Json buffer = read_json_object_file(buffer_path_);
  std::lock_guard lock(mu_);
  if (string_at(buffer, "work_date") != local_date(context_.clock.now())) return;
  auto number = [&buffer](const char* key) {
    const Json* value = find_member(buffer, key);
    return std::max(0LL, value ? whole_number(*value).value_or(0) : 0);
  };
  work_date_ = buffer["work_date"].get<std::string>();
  today_idle_seconds_ = number("total_idle_seconds");
  today_idle_count_ = number("idle_session_count");
  sessions_ = Json::array();
  if (const Json* sessions = find_member(buffer, "sessions"); sessions && sessions->is_array()) {
    // Only well-formed sessions go back into the figures that are uploaded.
    for (const auto& s : *sessions) {
      auto start = s.is_object() && s.contains("start") ? whole_number(s["start"]) : std::nullopt;
      auto end = s.is_object() && s.contains("end") ? whole_number(s["end"]) : std::nullopt;
      if (start && end) sessions_.push_back(session(*start, *end));
    }
  }
}

}  // namespace qa
