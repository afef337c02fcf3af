// Idle-time statistics of the current day: updated by capture ticks, kept in a small
// buffer file so that a crash loses little, uploaded every minute and at shutdown.

#include <algorithm>
#include <limits>

#include "controllers/web_recorder/envelope.h"
#include "controllers/web_recorder/web_recorder_app.h"
#include "core/files.h"
#include "core/saturating.h"

namespace qa {

namespace {

// The buffer file may hold figures at the limits of the type; arithmetic on them stops
// there instead of wrapping.
}  // namespace

long long WebRecorderApp::unix_now() const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
}

Json WebRecorderApp::idle_session(long long start, long long end) const {
  long long duration;
  if (__builtin_sub_overflow(end, start, &duration))
    duration = end > start ? std::numeric_limits<long long>::max() : 0;
  return {{"start", start}, {"end", end}, {"duration", std::max(0LL, duration)}};
}

void WebRecorderApp::_update_idle_state(bool is_idle, bool force) {
  std::lock_guard lock(idle_mu_);
  const long long now = unix_now();
  const std::string today = local_date(clock_.now());
  if (today != _last_idle_work_date) {
    _idle_sessions = Json::array();
    _today_idle_seconds = 0;
    _today_idle_count = 0;
    _in_idle_session = false;
    _current_idle_start.reset();
    _last_idle_work_date = today;
    save_idle_buffer_locked();
  }
  if (is_idle && !force) {
    if (!_in_idle_session) {
      _in_idle_session = true;
      _current_idle_start = now;
      _today_idle_count = saturating_add(_today_idle_count, 1);
    }
    _today_idle_seconds = saturating_add(_today_idle_seconds, interval_sec());
    save_idle_buffer_locked();
  } else if (_in_idle_session) {
    _idle_sessions.push_back(idle_session(_current_idle_start.value_or(now), now));
    _in_idle_session = false;
    _current_idle_start.reset();
    save_idle_buffer_locked();
  }
}

void WebRecorderApp::_idle_flush_loop() {
  while (!stop_event_.wait_for(timing_.idle_flush)) _flush_idle_stats(false);
}

void WebRecorderApp::_flush_idle_stats(bool final) {
  {
    std::lock_guard lock(_idle_flush_lock);
    if (_idle_flush_running) return;
    _idle_flush_running = true;
  }
  struct ClearMark {
    WebRecorderApp& app;
    ~ClearMark() {
      std::lock_guard lock(app._idle_flush_lock);
      app._idle_flush_running = false;
    }
  } clear_mark{*this};

  if (!cloud_.is_logged_in()) return;
  IdleFigures snap;
  {
    std::lock_guard lock(idle_mu_);
    snap = {_last_idle_work_date, _today_idle_seconds, _today_idle_count, _idle_sessions,
            _in_idle_session};
    if (_in_idle_session && _current_idle_start) {
      snap.sessions.push_back(idle_session(*_current_idle_start, unix_now()));
    }
  }
  try {
    Json envelope = cloud_.save_idle_stats(snap.work_date, snap.total_idle_seconds,
                                           snap.idle_session_count, snap.sessions);
    if (envelope_success(envelope)) {
      if (final) _queue_status("闲置统计已同步到云端");
    } else {
      _queue_status("闲置统计同步失败：" + string_at(envelope, "message"));
    }
  } catch (const std::exception& e) {
    _queue_status(std::string("闲置统计同步异常：") + e.what());
  }
}

WebRecorderApp::IdleFigures WebRecorderApp::idle_figures() const {
  std::lock_guard lock(idle_mu_);
  return {_last_idle_work_date, _today_idle_seconds, _today_idle_count, _idle_sessions,
          _in_idle_session};
}

void WebRecorderApp::_save_idle_buffer() {
  std::lock_guard lock(idle_mu_);
  save_idle_buffer_locked();
}

void WebRecorderApp::save_idle_buffer_locked() const {
  Json buffer = {{"work_date", _last_idle_work_date},
                 {"total_idle_seconds", _today_idle_seconds},
                 {"idle_session_count", _today_idle_count},
                 {"sessions", _idle_sessions}};
  try {
    write_file_atomic(_idle_buffer_path, dump_pretty(buffer) + "\n");
  } catch (const std::exception&) {
    // The figures in memory stay right; the next save tries again.
  }
}

void WebRecorderApp::_load_idle_buffer() {
  std::error_code ec;
  if (!std::filesystem::exists(_idle_buffer_path, ec)) return;
  Json buffer = read_json_object_file(_idle_buffer_path);
  std::lock_guard lock(idle_mu_);
  if (string_at(buffer, "work_date") != local_date(clock_.now())) return;
  auto number = [&buffer](const char* key) {
    const Json* value = find_member(buffer, key);
    return std::max(0LL, value ? whole_number(*value).value_or(0) : 0);
  };
  _last_idle_work_date = buffer["work_date"].get<std::string>();
  _today_idle_seconds = number("total_idle_seconds");
  _today_idle_count = number("idle_session_count");
  _idle_sessions = Json::array();
  if (const Json* sessions = find_member(buffer, "sessions"); sessions && sessions->is_array()) {
    // Only well-formed sessions go back into the figures that are uploaded.
    for (const auto& s : *sessions) {
      auto start = s.is_object() && s.contains("start") ? whole_number(s["start"]) : std::nullopt;
      auto end = s.is_object() && s.contains("end") ? whole_number(s["end"]) : std::nullopt;
      if (start && end) _idle_sessions.push_back(idle_session(*start, *end));
    }
  }
}

}  // namespace qa
