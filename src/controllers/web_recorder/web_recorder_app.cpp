#include "controllers/web_recorder/web_recorder_app.h"

#include "backend/runtime/constants.h"

namespace qa {

WebRecorderApp::WebRecorderApp(RecorderParts parts)
    : cloud_(parts.cloud),
      settings_(parts.settings),
      screen_(parts.screen),
      records_(parts.records),
      platform_(parts.platform),
      clock_(parts.clock),
      timing_(parts.timing),
      hooks_(std::move(parts.hooks)),
      status_(clock_, hooks_.echo_status),
      _last_idle_work_date(local_date(clock_.now())),
      _idle_buffer_path(std::move(parts.idle_buffer_path)),
      _llm_executor("llm", MAX_LLM_WORKERS),
      _capture_executor("capture", MAX_CAPTURE_WORKERS) {
  // One read of each local file: a huge config.json would otherwise be parsed six times.
  LocalSettings local = settings_.load_local_settings();
  _interval_sec = local.interval_sec;
  _mouse_idle_cycles = local.mouse_idle_cycles;
  _selected_monitor_indices = std::move(local.selected_monitor_indices);
  _analysis_prompt = std::move(local.analysis_prompt);
  _ark_model = std::move(local.ark_model);
  _ark_api_key = std::move(local.ark_api_key);
  for (const std::string& problem : local.problems) _queue_status(problem);
  if (hooks_.make_return_key_listener) {
    _return_key_listener = hooks_.make_return_key_listener(
        [this] { _trigger_return_key_capture(); },
        [this](const std::string& text) { _queue_status(text); }, stop_event_);
  }
  _load_idle_buffer();
}

WebRecorderApp::~WebRecorderApp() {
  if (!stop_event_.is_set()) shutdown();
  // The listener waits for its thread, which has seen the stop event by now.
  _return_key_listener.reset();
  // Pools first: a running tick or analysis may still start a thread of its own.
  _capture_executor.join();
  _llm_executor.join();
  while (true) {
    std::vector<OwnedThread> threads;
    {
      std::lock_guard lock(threads_mu_);
      threads.swap(threads_);
    }
    if (threads.empty()) break;
    for (auto& t : threads) t.thread.join();
  }
}

void WebRecorderApp::start_thread(const std::string& name, std::function<void()> body) {
  std::lock_guard lock(threads_mu_);
  // Threads that have ended (one per reported settings change, over a long run) are
  // joined here rather than kept until the engine goes.
  std::erase_if(threads_, [](OwnedThread& t) {
    if (!t.finished->load()) return false;
    t.thread.join();
    return true;
  });
  auto finished = std::make_shared<std::atomic<bool>>(false);
  threads_.push_back(OwnedThread{std::thread([name, finished, body = std::move(body)] {
                                   set_current_thread_name(name);
                                   body();
                                   finished->store(true);
                                 }),
                                 finished});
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
    _start_config_fetch();
    start_thread("scheduler", [this] { _scheduler_loop(); });
    if (_return_key_listener) _return_key_listener->start();
    start_thread("idle-flush", [this] { _idle_flush_loop(); });
    if (hooks_.work_summary_loop) {
      start_thread("work-summary", [this] { hooks_.work_summary_loop(*this); });
    }
    if (hooks_.ensure_work_summary_once) {
      start_thread("summary-check", [this] { hooks_.ensure_work_summary_once(*this); });
    }
    start_thread("device-status", [this] { _device_status_report_loop(); });
    _queue_status("WebView 控制台已启动，后台截图记录任务运行中");
  });
}

void WebRecorderApp::shutdown() {
  stop_event_.set();
  _flush_idle_stats(true);
  try {
    _capture_executor.shutdown();
    _llm_executor.shutdown();
  } catch (...) {
    // Nothing more can be done about a pool that fails to stop.
  }
}

void WebRecorderApp::_queue_status(const std::string& text) { status_.push(text); }

std::string WebRecorderApp::unfinished_work() const {
  std::string text;
  const int model_jobs = _llm_executor.running_count();
  const int capture_jobs = _capture_executor.running_count();
  if (model_jobs > 0) text += "AI 分析或报告任务 " + std::to_string(model_jobs) + " 个";
  if (capture_jobs > 0) {
    if (!text.empty()) text += "、";
    text += "截图任务 " + std::to_string(capture_jobs) + " 个";
  }
  return text;
}

void WebRecorderApp::wait_for_running_jobs() {
  _capture_executor.join();
  _llm_executor.join();
}

std::vector<std::string> WebRecorderApp::status_messages() const { return status_.lines(); }

int WebRecorderApp::pending_llm_count() const {
  std::lock_guard lock(_pending_llm_lock);
  return _pending_llm_count;
}

std::optional<std::vector<long long>> WebRecorderApp::selected_monitor_indices() const {
  return _selected_monitor_indices;  // fixed for the life of the process
}

RecordingSettings WebRecorderApp::current_settings() const {
  std::lock_guard lock(settings_mu_);
  return {_interval_sec, _mouse_idle_cycles, _analysis_prompt, _ark_model, _ark_api_key};
}

int WebRecorderApp::interval_sec() const {
  std::lock_guard lock(settings_mu_);
  return _interval_sec;
}

std::string WebRecorderApp::ark_api_key() const {
  std::lock_guard lock(settings_mu_);
  return _ark_api_key;
}

std::string WebRecorderApp::ark_model() const {
  std::lock_guard lock(settings_mu_);
  return _ark_model;
}

std::chrono::milliseconds WebRecorderApp::interval_wait() const {
  return timing_.interval_second * interval_sec();
}

bool WebRecorderApp::submit_llm_job(WorkerPool::Job job, WorkerPool::Done on_done) {
  return _llm_executor.submit(std::move(job), std::move(on_done));
}

void WebRecorderApp::capture_now() {
  _queue_status("正在立即截图记录");
  _submit_capture_tick(true, "web_button");
}

void WebRecorderApp::_trigger_return_key_capture() {
  if (stop_event_.is_set()) return;
  _submit_capture_tick(true, "enter_key");
}

void WebRecorderApp::_submit_capture_tick(bool force, const std::string& trigger) {
  if (stop_event_.is_set()) return;
  {
    std::lock_guard lock(_capture_task_lock);
    // Only tests the tick mutex: taking it, even for a moment, could make a tick that
    // is just starting give up.
    if (capture_tick_busy_locked()) {
      if (force) _queue_status("已有截图任务正在处理，本次触发已跳过");
      return;
    }
    _capture_task_pending = true;
  }
  auto clear_pending = [this](JobOutcome) {
    std::lock_guard lock(_capture_task_lock);
    _capture_task_pending = false;
  };
  bool accepted = _capture_executor.submit(
      [this, force, trigger] { _run_capture_tick(force, trigger); }, clear_pending);
  if (!accepted) clear_pending(JobOutcome::cancelled);
}

bool WebRecorderApp::capture_tick_busy_locked() const {
  return _capture_task_pending || tick_running_;
}

bool WebRecorderApp::capture_tick_busy() const {
  std::lock_guard lock(_capture_task_lock);
  return capture_tick_busy_locked();
}

void WebRecorderApp::_scheduler_loop() {
  _queue_status("等待云端配置加载…");
  // The ready event may never come (the fetch keeps failing); stopping must still end
  // this thread so that the engine can be torn down.
  while (!_config_ready.wait_for(std::chrono::milliseconds(100))) {
    if (stop_event_.is_set()) return;
  }
  _queue_status("云端配置已就绪，开始后台截图记录");
  if (stop_event_.wait_for(timing_.startup_delay)) return;
  while (!stop_event_.is_set()) {
    _submit_capture_tick(false, "schedule");
    if (stop_event_.wait_for(interval_wait())) return;
  }
}

void WebRecorderApp::open_log_dir() {
  const auto& dir = settings_.files().log_dir;
  try {
    settings_.ensure_log_dir();
    if (!hooks_.start_detached) throw std::runtime_error("没有可用的文件浏览器");
    const char* program = platform_ == PlatformKind::macos     ? "open"
                          : platform_ == PlatformKind::windows ? "explorer"
                                                               : "xdg-open";
    hooks_.start_detached(program, {dir.string()});
  } catch (const std::exception& e) {
    _queue_status(std::string("打开日志目录失败：") + e.what());
    return;
  }
  _queue_status("已打开日志目录：" + dir.string());
}

}  // namespace qa
