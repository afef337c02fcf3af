#pragma once
// The recording engine: one per process. It holds the recording settings in effect,
// the capture and analysis pools, the status ring and the capture triggers, and it
// starts and stops every background activity of the engine.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backend/capture/screen_capture.h"
#include "backend/runtime/paths.h"
#include "backend/settings/settings_store.h"
#include "controllers/web_recorder/record_pipeline.h"
#include "controllers/web_recorder/recorder_cloud.h"
#include "controllers/web_recorder/recorder_timing.h"
#include "controllers/web_recorder/report_submission.h"
#include "controllers/web_recorder/status_ring.h"
#include "core/event.h"
#include "core/json.h"
#include "core/time.h"
#include "core/worker_pool.h"

namespace qa {

using StatusFn = std::function<void(const std::string&)>;

// Something the engine starts once and that ends by itself when the stop event is set
// (the Return-key listener lives in a layer above the engine and comes in this way).
class BackgroundActivity {
 public:
  virtual ~BackgroundActivity() = default;
  virtual void start() = 0;
};

// Pieces that come from other parts of the program. Each is optional; what is left
// out is simply not started.
struct RecorderHooks {
  // Made by the constructor with the Return-key trigger, the status sink and the stop
  // event; started by start_background.
  std::function<std::unique_ptr<BackgroundActivity>(std::function<void()> on_return,
                                                    StatusFn on_status, const Event& stop_event)>
      make_return_key_listener;
  // Bodies of the hourly work-summary thread and of the work-summary check at start;
  // the engine runs each on its own thread and joins it when it is destroyed.
  std::function<void(class WebRecorderApp&)> work_summary_loop;
  std::function<void(class WebRecorderApp&)> ensure_work_summary_once;
  // Starts the clean-up of request bodies in old activity files.
  std::function<void(StatusFn on_status)> start_request_body_cleanup;
  // Starts program with args, detached and without a shell; throws with the reason
  // when it cannot be started.
  std::function<void(const std::string& program, const std::vector<std::string>& args)>
      start_detached;
  // Also receives every status line (the headless run prints them).
  StatusFn echo_status;
  // Report jobs (submit_report_task).
  ReportSetup reports;
};

struct RecorderParts {
  RecorderCloud& cloud;
  SettingsStore& settings;
  ScreenCapture& screen;
  RecordPipeline& records;
  std::filesystem::path idle_buffer_path;
  PlatformKind platform = HOST_PLATFORM;
  const Clock& clock = SystemClock::instance();
  RecorderTiming timing = {};
  RecorderHooks hooks = {};
};

// The five settings in effect, copied out together.
struct RecordingSettings {
  int interval_sec;
  int mouse_idle_cycles;
  std::string analysis_prompt;
  std::string ark_model;
  std::string ark_api_key;
};

class WebRecorderApp {
 public:
  explicit WebRecorderApp(RecorderParts parts);
  // Shuts down if that has not happened, then waits for every thread and job of the
  // engine; running analysis tasks finish first.
  ~WebRecorderApp();
  WebRecorderApp(const WebRecorderApp&) = delete;
  WebRecorderApp& operator=(const WebRecorderApp&) = delete;

  void start_background();
  // May run more than once; each run repeats the final idle upload.
  void shutdown();

  // Lifecycle and status.
  void _queue_status(const std::string& text);
  std::vector<std::string> status_messages() const;
  int pending_llm_count() const;
  std::optional<std::vector<long long>> selected_monitor_indices() const;
  long long success_count() const { return success_count_.load(); }
  RecordingSettings current_settings() const;
  int interval_sec() const;
  std::string ark_api_key() const;
  std::string ark_model() const;
  const Event& stop_event() const { return stop_event_; }
  RecorderCloud& cloud() const { return cloud_; }
  SettingsStore& settings() const { return settings_; }
  const Clock& clock() const { return clock_; }
  const RecorderTiming& timing() const { return timing_; }

  // Triggers.
  void capture_now();
  void _trigger_return_key_capture();
  void _submit_capture_tick(bool force, const std::string& trigger);
  // Whether a capture tick is queued or running, so that a trigger now would be dropped.
  bool capture_tick_busy() const;
  void open_log_dir();

  // The analysis pool, shared by analysis tasks, work summaries and report jobs; false
  // once the engine is stopping.
  bool submit_llm_job(WorkerPool::Job job, WorkerPool::Done on_done = {});

  // Stores a pending report task, queues its job on the analysis pool and returns the
  // task's identifier without waiting; the caller has checked dates, type and login.
  // Throws std::logic_error when the engine was made without report parts.
  std::string submit_report_task(const std::string& start_date, const std::string& end_date,
                                 const std::string& report_type);

  // Capture tick and analysis task.
  void _run_capture_tick(bool force = false, const std::string& trigger = "schedule");
  void _process_llm_task(const std::string& recorded_at,
                         const std::vector<CapturedMonitorImage>& shots, const Json& mouse_extra,
                         const std::string& prompt_text, const std::string& model_id,
                         const std::string& api_key);
  bool _update_mouse_idle_and_is_idle(std::pair<int, int> pos);
  Json _mouse_extra_fields(std::pair<int, int> pos) const;

  // Cloud settings sync and device status.
  void _sync_global_settings(bool refresh = false);
  void _start_config_fetch();
  void _apply_settings_data(const Json& data);
  Json config_status() const;
  Json apply_settings(const Json& form);
  void _do_report_device_status();
  void clear_rebind_alert() { show_rebind_alert_ = false; }
  std::string last_cloud_settings_status() const;

  // Idle-time statistics.
  void _update_idle_state(bool is_idle, bool force);
  void _flush_idle_stats(bool final = false);
  void _save_idle_buffer();
  void _load_idle_buffer();
  struct IdleFigures {
    std::string work_date;
    long long total_idle_seconds;
    long long idle_session_count;
    Json sessions;  // ended sessions
    bool in_session;
  };
  IdleFigures idle_figures() const;

 private:
  void _scheduler_loop();
  void upload_record(const ActivityOutcome& record);
  void _config_fetch_worker();
  void _device_status_report_loop();
  void _idle_flush_loop();
  void start_thread(const std::string& name, std::function<void()> body);
  void save_idle_buffer_locked() const;
  Json idle_session(long long start, long long end) const;
  long long unix_now() const;
  std::chrono::milliseconds interval_wait() const;
  bool capture_tick_busy_locked() const;

  RecorderCloud& cloud_;
  SettingsStore& settings_;
  ScreenCapture& screen_;
  RecordPipeline& records_;
  const PlatformKind platform_;
  const Clock& clock_;
  const RecorderTiming timing_;
  RecorderHooks hooks_;
  StatusRing status_;

  std::atomic<long long> success_count_{0};
  Event stop_event_;

  mutable std::mutex settings_mu_;  // guards the five settings and the last change key
  int _interval_sec;
  int _mouse_idle_cycles;
  std::optional<std::vector<long long>> _selected_monitor_indices;
  std::string _analysis_prompt;
  std::string _ark_model;
  std::string _ark_api_key;
  std::string _last_cloud_settings_status;

  // Touched by the single capture worker only.
  std::optional<std::pair<int, int>> _last_mouse_pos;
  int _consecutive_same_mouse = 0;

  mutable std::mutex _pending_llm_lock;
  int _pending_llm_count = 0;

  std::mutex _capture_tick_lock;           // held while a tick runs
  std::atomic<bool> tick_running_{false};  // whether _capture_tick_lock is held
  // Reasons already shown since the last capture; guarded by _capture_tick_lock.
  std::set<std::string> capture_failures_seen_;
  mutable std::mutex _capture_task_lock;  // guards _capture_task_pending
  bool _capture_task_pending = false;

  std::mutex _settings_refresh_lock;
  bool _settings_refresh_running = false;

  Event _config_ready;
  std::atomic<int> _config_fail_count{0};
  std::atomic<bool> show_rebind_alert_{false};

  // Day statistics.
  mutable std::mutex idle_mu_;
  Json _idle_sessions = Json::array();
  long long _today_idle_seconds = 0;
  long long _today_idle_count = 0;
  bool _in_idle_session = false;
  std::optional<long long> _current_idle_start;
  std::mutex _idle_flush_lock;
  bool _idle_flush_running = false;
  std::string _last_idle_work_date;
  const std::filesystem::path _idle_buffer_path;

  std::unique_ptr<BackgroundActivity> _return_key_listener;

  // A thread the engine started, with the mark it sets when its body has returned.
  struct OwnedThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::mutex threads_mu_;  // guards threads_
  std::vector<OwnedThread> threads_;
  std::once_flag started_;

  // Last, so they are torn down first, while what their jobs use is still there.
  WorkerPool _llm_executor;
  WorkerPool _capture_executor;
};

}  // namespace qa
