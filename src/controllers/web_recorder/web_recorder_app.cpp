#include "controllers/web_recorder/web_recorder_app.h"

#include "backend/runtime/constants.h"
#include "core/path_text.h"

namespace qa {

namespace {

std::filesystem::path user_state_dir(const RecorderParts& parts) {
  return parts.user_state.dir.empty() ? parts.idle_buffer_path.parent_path() : parts.user_state.dir;
}

}  // namespace

WebRecorderApp::WebRecorderApp(RecorderParts parts)
    : cloud_(parts.cloud),
      settings_(parts.settings),
      screen_(parts.screen),
      platform_(parts.platform),
      clock_(parts.clock),
      timing_(parts.timing),
      hooks_(std::move(parts.hooks)),
      status_(clock_, hooks_.echo_status),
      // One read of each local file: a huge config.json would otherwise be parsed six times.
      settings_sync_(context(), cloud_, settings_, settings_.load_local_settings()),
      idle_(context(), cloud_, parts.idle_buffer_path,
            [this] { return settings_sync_.interval_sec(); }),
      pause_(context(), user_state_dir(parts) / PAUSE_FILE_NAME),
      private_windows_(user_state_dir(parts) / PRIVATE_WINDOWS_FILE_NAME),
      analysis_(context(), parts.ark, parts.cloud, parts.console),
      capture_tick_(context(), {cloud_, parts.screen, settings_sync_, idle_, analysis_, pause_,
                                private_windows_, parts.user_state.active_window,
                                [this] { notify_indicator(); }}),
      scheduler_(context(), settings_sync_, capture_tick_) {
  if (parts.summary.ark != nullptr) {
    work_summary_.emplace(
        context(),
        SummaryEngine{[this](WorkerPool::Job job) { return analysis_.submit_job(std::move(job)); },
                      [this] { return settings_sync_.current(); }},
        cloud_, *parts.summary.ark, std::move(parts.summary.timing));
  }
  if (hooks_.make_return_key_listener) {
    _return_key_listener = hooks_.make_return_key_listener(
        [this] { _trigger_return_key_capture(); },
        [this](const std::string& text) { _queue_status(text); }, stop_event_);
  }
}

WebRecorderApp::~WebRecorderApp() {
  if (!stop_event_.is_set()) shutdown();
  timers_.shutdown();
  // The listener waits for its thread, which has seen the stop event by now.
  _return_key_listener.reset();
  // Pools first: a running tick or analysis may still start a thread of its own.
  scheduler_.join();
  analysis_.join();
  threads_.join_all();
  settings_sync_.join();
}

void WebRecorderApp::start_background() {
  std::call_once(started_, [this] {
    try {
      settings_.ensure_log_dir();
    } catch (const std::exception& e) {
      _queue_status(std::string("创建日志目录失败：") + e.what());
    }
    if (hooks_.start_request_body_cleanup) {
      hooks_.start_request_body_cleanup([this](const std::string& text) { _queue_status(text); });
    }
    settings_sync_.start_config_fetch();
    scheduler_.start();
    if (_return_key_listener) _return_key_listener->start();
    repeat_on_thread(timers_, threads_, "idle-flush", timing_.idle_flush, timing_.idle_flush,
                     [this] { idle_.flush(false); });
    if (work_summary_) {
      work_summary_->start_hourly();
      timers_.after(timing_.summary_check_delay, [this] {
        threads_.start("summary-check", [this] { work_summary_->_ensure_work_summary_once(); });
      });
    }
    settings_sync_.start_device_status_loop();
    _queue_status("WebView 控制台已启动，后台截图记录任务运行中");
  });
}

void WebRecorderApp::shutdown() {
  stop_event_.set();
  timers_.shutdown();
  idle_.flush(true);
  idle_.save_buffer();
  try {
    scheduler_.shutdown();
    analysis_.shutdown();
  } catch (...) {
    // Nothing more can be done about a pool that fails to stop.
  }
}

void WebRecorderApp::_queue_status(const std::string& text) { status_.push(text); }

std::string WebRecorderApp::unfinished_work() const {
  std::string text;
  const int model_jobs = analysis_.running_count();
  const int capture_jobs = scheduler_.running_count();
  if (model_jobs > 0) text += "AI 分析或报告任务 " + std::to_string(model_jobs) + " 个";
  if (capture_jobs > 0) {
    if (!text.empty()) text += "、";
    text += "截图任务 " + std::to_string(capture_jobs) + " 个";
  }
  return text;
}

void WebRecorderApp::wait_for_running_jobs() {
  scheduler_.join();
  analysis_.join();
}

std::vector<std::string> WebRecorderApp::status_messages() const { return status_.lines(); }

void WebRecorderApp::capture_now() {
  _queue_status("正在立即截图记录");
  _submit_capture_tick(true, "web_button");
}

void WebRecorderApp::_trigger_return_key_capture() {
  if (stop_event_.is_set()) return;
  _submit_capture_tick(true, "enter_key");
}

void WebRecorderApp::open_log_dir() {
  const auto& dir = settings_.files().log_dir;
  try {
    settings_.ensure_log_dir();
    if (!hooks_.start_detached) throw std::runtime_error("没有可用的文件浏览器");
    const char* program = platform_ == PlatformKind::macos     ? "open"
                          : platform_ == PlatformKind::windows ? "explorer"
                                                               : "xdg-open";
    hooks_.start_detached(program, {path_utf8(dir)});
  } catch (const std::exception& e) {
    _queue_status(std::string("打开日志目录失败：") + e.what());
    return;
  }
  _queue_status("已打开日志目录：" + dir.string());
}

PauseState WebRecorderApp::pause_recording(const PauseRequest& request) {
  const PauseState state = pause_.apply(request);
  // An idle stretch ends where the pause begins: paused time is not idle time.
  if (state.paused) idle_.update(false, true);
  notify_indicator();
  return state;
}

WebRecorderApp::RecordingIndicator WebRecorderApp::recording_indicator() {
  RecordingIndicator out;
  out.pause = pause_.state();
  out.last_capture_at = capture_tick_.last_capture_at();
  out.hold_reason = consent_missing(cloud_);
  if (out.pause.paused) {
    out.next_capture_at = out.pause.until;
  } else if (out.hold_reason.empty()) {
    out.next_capture_at = scheduler_.next_tick_at();
  }
  return out;
}

std::string recording_indicator_line(const WebRecorderApp::RecordingIndicator& indicator) {
  if (indicator.pause.paused) return pause_text(indicator.pause);
  if (!indicator.hold_reason.empty()) return indicator.hold_reason;
  std::string line = indicator.last_capture_at
                         ? "上次截图 " + format_local(*indicator.last_capture_at, "%H:%M")
                         : std::string("尚未截图");
  if (indicator.next_capture_at)
    line += "，下次 " + format_local(*indicator.next_capture_at, "%H:%M");
  return line;
}

Json WebRecorderApp::apply_settings(const Json& /*form*/) {
  settings_sync_.sync(true);
  return {{"ok", false}, {"message", "客户端配置为只读，请在管理后台修改云端统一配置"}};
}

}  // namespace qa
