#pragma once
// The recording engine: one per process. A thin front over its parts (settings sync,
// idle statistics, the tick scheduler, the capture tick, the analysis pipeline, the
// work summary), each with its own state and lock. The engine itself owns the status
// ring, the stop event, the timer queue of every part's waits and the helper threads
// it starts for its parts, and it starts and stops every background activity.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/capture/ark_client.h"
#include "backend/capture/screen_capture.h"
#include "backend/runtime/cloud_api.h"
#include "backend/runtime/paths.h"
#include "backend/settings/recording_settings.h"
#include "backend/settings/settings_store.h"
#include "controllers/web_recorder/analysis_pipeline.h"
#include "controllers/web_recorder/capture_tick.h"
#include "controllers/web_recorder/idle_stats.h"
#include "controllers/web_recorder/private_windows.h"
#include "controllers/web_recorder/recorder_context.h"
#include "controllers/web_recorder/recorder_timing.h"
#include "controllers/web_recorder/recording_pause.h"
#include "controllers/web_recorder/report_submission.h"
#include "controllers/web_recorder/settings_sync.h"
#include "controllers/web_recorder/status_ring.h"
#include "controllers/web_recorder/tick_scheduler.h"
#include "controllers/web_recorder/work_summary.h"
#include "core/event.h"
#include "core/guarded.h"
#include "core/json.h"
#include "core/owned_threads.h"
#include "core/time.h"
#include "core/timer_queue.h"
#include "core/worker_pool.h"

namespace qa {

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
                                                    StatusSink on_status, const Event& stop_event)>
      make_return_key_listener;
  // Starts the clean-up of request bodies in old activity files.
  std::function<void(StatusSink on_status)> start_request_body_cleanup;
  // Starts program with args, detached and without a shell; throws with the reason
  // when it cannot be started.
  std::function<void(const std::string& program, const std::vector<std::string>& args)>
      start_detached;
  // Also receives every status line (the headless run prints them).
  StatusSink echo_status;
  // Report jobs (submit_report_task).
  ReportSetup reports;
};

// What the work summary generates with, beside the engine's cloud client; without a
// model client the engine has no work summary. It must outlive the engine.
struct SummaryParts {
  const ArkClient* ark = nullptr;
  WorkSummaryTiming timing = {};
};

// The user's own state beside the cloud's settings: the pause and the private windows,
// in files of dir (empty: the idle buffer's folder), and where the focused window is
// read from (none: nothing counts as private).
struct UserStateParts {
  std::filesystem::path dir;
  ActiveWindowSource* active_window = nullptr;
};

// The cloud client, the settings, the screen, the model client and the console (the
// record writer's own lines) must outlive the engine.
struct RecorderParts {
  CloudAPI& cloud;
  SettingsStore& settings;
  ScreenCapture& screen;
  const ArkClient& ark;
  std::ostream& console;
  std::filesystem::path idle_buffer_path;
  PlatformKind platform = HOST_PLATFORM;
  const Clock& clock = SystemClock::instance();
  RecorderTiming timing = {};
  RecorderHooks hooks = {};
  SummaryParts summary = {};
  UserStateParts user_state = {};
};

inline constexpr const char* PAUSE_FILE_NAME = "recording_pause.json";
inline constexpr const char* PRIVATE_WINDOWS_FILE_NAME = "private_windows.json";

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
  int pending_llm_count() const { return analysis_.pending(); }
  // The jobs running right now, for the line of a forced exit ("" when none).
  std::string unfinished_work() const;
  // After shutdown: returns when the running capture and model jobs have ended (each
  // within its own deadline), so that the process can stop watching for a forced exit
  // before the engine is torn down.
  void wait_for_running_jobs();
  std::optional<std::vector<long long>> selected_monitor_indices() const {
    return settings_sync_.selected_monitor_indices();
  }
  long long success_count() const { return analysis_.success_count(); }
  RecordingSettings current_settings() const { return settings_sync_.current(); }
  int interval_sec() const { return settings_sync_.interval_sec(); }
  std::string ark_api_key() const { return settings_sync_.ark_api_key(); }
  std::string ark_model() const { return settings_sync_.ark_model(); }
  const Event& stop_event() const { return stop_event_; }
  SettingsStore& settings() const { return settings_; }
  const ScreenCapture& screen() const { return screen_; }
  const Clock& clock() const { return clock_; }
  const RecorderTiming& timing() const { return timing_; }
  // The engine's work summary (also the front end's "generate now"); nullptr when it
  // was made without one.
  WorkSummary* work_summary() { return work_summary_ ? &*work_summary_ : nullptr; }

  // Triggers.
  void capture_now();
  void _trigger_return_key_capture();
  void _submit_capture_tick(bool force, const std::string& trigger) {
    scheduler_.submit(force, trigger);
  }
  // Whether a capture tick is queued or running, so that a trigger now would be dropped.
  bool capture_tick_busy() const { return scheduler_.busy(); }
  void open_log_dir();

  // The analysis pool, shared by analysis tasks, work summaries and report jobs; false
  // once the engine is stopping.
  bool submit_llm_job(WorkerPool::Job job, WorkerPool::Done on_done = {}) {
    return analysis_.submit_job(std::move(job), std::move(on_done));
  }

  // Stores a pending report task, queues its job on the analysis pool and returns the
  // task's identifier without waiting; the caller has checked dates, type and login. A
  // task the service did not store is not run: the answer says why. Throws
  // std::logic_error when the engine was made without report parts.
  ReportSubmission submit_report_task(const std::string& start_date, const std::string& end_date,
                                      const std::string& report_type);

  // Capture tick.
  void _run_capture_tick(bool force = false, const std::string& trigger = "schedule") {
    capture_tick_.run(force, trigger);
  }

  // The user's control over recording: the pause, the private windows, and what the
  // dashboard and the tray show of it.
  PauseState pause_recording(const PauseRequest& request);
  PauseState pause_state() { return pause_.state(); }
  PrivateWindowRules private_window_rules() const { return private_windows_.rules(); }
  // Throws std::runtime_error when the list cannot be saved.
  void set_private_window_rules(PrivateWindowRules rules) {
    private_windows_.replace(std::move(rules));
  }
  struct RecordingIndicator {
    PauseState pause;
    std::optional<TimePoint> last_capture_at;
    std::optional<TimePoint> next_capture_at;  // none while held or paused until resumed
    std::string hold_reason;                   // why nothing is recorded ("" when it is)
  };
  RecordingIndicator recording_indicator();
  // Called (on the changing thread) after a pause change and after each capture; the
  // tray refreshes its tooltip from it. Set before start_background.
  void set_indicator_listener(std::function<void()> listener) {
    indicator_listener_.set(std::move(listener));
  }

  // Cloud settings sync and device status.
  void _sync_global_settings(bool refresh = false) { settings_sync_.sync(refresh); }
  void _start_config_fetch() { settings_sync_.start_config_fetch(); }
  Json config_status() const { return settings_sync_.config_status(); }
  Json apply_settings(const Json& form);
  void clear_rebind_alert() { settings_sync_.clear_rebind_alert(); }

  // Idle-time statistics.
  void _update_idle_state(bool is_idle, bool force) { idle_.update(is_idle, force); }
  using IdleFigures = IdleStats::Figures;
  IdleFigures idle_figures() const { return idle_.figures(); }

 private:
  RecorderContext context() {
    return {stop_event_, clock_, timing_, timers_,
            [this](const std::string& text) { _queue_status(text); }};
  }

  CloudAPI& cloud_;
  SettingsStore& settings_;
  const ScreenCapture& screen_;
  const PlatformKind platform_;
  const Clock& clock_;
  const RecorderTiming timing_;
  RecorderHooks hooks_;
  StatusRing status_;
  Event stop_event_;
  // The waits of every part, timed on a clock that setting the system's time does not
  // move. Made before the parts that are handed it; the destructor shuts it down before
  // any of them goes.
  TimerQueue timers_{"timers", SteadyClock::instance(), std::chrono::minutes(1)};
  // The idle-flush uploads and the summary check; joined by the destructor.
  OwnedThreads threads_;

  // The parts, each made after what it uses. The destructor joins every thread and pool
  // before any of them goes.
  SettingsSync settings_sync_;
  IdleStats idle_;
  RecordingPause pause_;
  PrivateWindows private_windows_;
  AnalysisPipeline analysis_;
  Guarded<std::function<void()>> indicator_listener_;
  void notify_indicator() const {
    if (auto listener = indicator_listener_.get()) listener();
  }
  CaptureTick capture_tick_;
  TickScheduler scheduler_;
  std::optional<WorkSummary> work_summary_;
  std::unique_ptr<BackgroundActivity> _return_key_listener;
  std::once_flag started_;
};

// One line of what recording is doing, for the tray's tooltip: the pause, why nothing
// is recorded, or "上次截图 hh:mm，下次 hh:mm".
std::string recording_indicator_line(const WebRecorderApp::RecordingIndicator& indicator);

}  // namespace qa
