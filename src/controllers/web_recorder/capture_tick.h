#pragma once
// One capture tick: the user's consent (logged in, this device bound, not paused),
// settings refresh, idle detection from the cursor, the private-window check, the
// screenshots of the selected monitors, and the analysis queued or the failure
// recorded.
//
// Owns the cursor history, the capture failures already shown and the gate that lets
// one tick run at a time; only the tick that holds the gate touches the others, on the
// capture worker (or on a test's thread that runs a tick directly).

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "backend/capture/screen_capture.h"
#include "backend/platform/active_window.h"
#include "backend/runtime/cloud_api.h"
#include "controllers/web_recorder/analysis_pipeline.h"
#include "controllers/web_recorder/idle_stats.h"
#include "controllers/web_recorder/private_windows.h"
#include "controllers/web_recorder/recorder_context.h"
#include "controllers/web_recorder/recording_pause.h"
#include "controllers/web_recorder/settings_sync.h"
#include "core/guarded.h"

namespace qa {

// What a tick works with; each must outlive the tick.
struct CaptureTickParts {
  CloudAPI& cloud;
  ScreenCapture& screen;
  SettingsSync& settings;
  IdleStats& idle;
  AnalysisPipeline& analysis;
  RecordingPause& pause;
  PrivateWindows& private_windows;
  ActiveWindowSource* active_window = nullptr;  // none: no window is taken for private
  // After every tick, whatever it did (the tray's indicator).
  std::function<void()> after_tick = {};
};

inline constexpr const char* HOLD_NOT_LOGGED_IN = "未登录，跳过截图记录";
inline constexpr const char* TICK_BUSY = "已有截图任务正在处理，本次触发已跳过";
inline constexpr const char* HOLD_NOT_BOUND = "本机尚未绑定到当前用户，绑定设备后开始记录";

// Why ticks take nothing now ("" when they may record): nobody logged in, or this device
// not bound to the user.
std::string consent_missing(const CloudAPI& cloud);

class CaptureTick {
 public:
  CaptureTick(RecorderContext context, CaptureTickParts parts);

  // A forced tick (a button, the Return key) captures even when the mouse is idle. A
  // tick that finds another running gives up (a forced one says so).
  void run(bool force, const std::string& trigger);
  // Whether a tick holds the gate now.
  bool running() const { return running_; }
  // When the screens were last captured; nullopt before the first capture.
  std::optional<TimePoint> last_capture_at() const { return last_capture_at_.get(); }

 private:
  void run_gated(bool force, const std::string& trigger);
  bool update_mouse_idle_and_is_idle(std::pair<int, int> pos);
  // A tick that may not record: says why once (every time when forced).
  void hold(const std::string& why, bool force);

  const RecorderContext context_;
  CaptureTickParts parts_;
  std::mutex gate_mu_;                // held while a tick runs
  std::atomic<bool> running_{false};  // whether gate_mu_ is held
  std::optional<std::pair<int, int>> last_mouse_pos_;
  int consecutive_same_mouse_ = 0;
  // Reasons already shown since the last capture.
  std::set<std::string> failures_seen_;
  Guarded<std::string> hold_;
  Guarded<std::optional<TimePoint>> last_capture_at_;
};

}  // namespace qa
