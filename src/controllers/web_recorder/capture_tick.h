#pragma once
// One capture tick: the user's consent (logged in, this device bound, not paused),
// settings refresh, idle detection from the cursor, the private-window check, the
// screenshots of the selected monitors, and the analysis queued or the failure
// recorded.
//
// Owns the cursor history and the capture failures already shown; only the tick that
// holds the scheduler's gate touches them, on the capture worker (or on a test's
// thread that runs a tick directly), so they need no lock of their own.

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
#include "controllers/web_recorder/tick_scheduler.h"
#include "core/guarded.h"

namespace qa {

// What a tick works with; each must outlive the tick.
struct CaptureTickParts {
  CloudAPI& cloud;
  ScreenCapture& screen;
  SettingsSync& settings;
  IdleStats& idle;
  TickScheduler& gate;
  AnalysisPipeline& analysis;
  RecordingPause& pause;
  PrivateWindows& private_windows;
  ActiveWindowSource* active_window = nullptr;  // none: no window is taken for private
};

inline constexpr const char* HOLD_NOT_LOGGED_IN = "未登录，跳过截图记录";
inline constexpr const char* HOLD_NOT_BOUND = "本机尚未绑定到当前用户，绑定设备后开始记录";

// Why ticks take nothing now ("" when they may record): nobody logged in, or this device
// not bound to the user.
std::string consent_missing(const CloudAPI& cloud);

class CaptureTick {
 public:
  CaptureTick(RecorderContext context, CaptureTickParts parts);

  // A forced tick (a button, the Return key) captures even when the mouse is idle.
  void run(bool force, const std::string& trigger);
  // When the screens were last captured; nullopt before the first capture.
  std::optional<TimePoint> last_capture_at() const { return last_capture_at_.get(); }

 private:
  bool update_mouse_idle_and_is_idle(std::pair<int, int> pos);
  // A tick that may not record: says why once (every time when forced).
  void hold(const std::string& why, bool force);

  const RecorderContext context_;
  CaptureTickParts parts_;
  std::optional<std::pair<int, int>> last_mouse_pos_;
  int consecutive_same_mouse_ = 0;
  // Reasons already shown since the last capture.
  std::set<std::string> failures_seen_;
  Guarded<std::string> hold_;
  Guarded<std::optional<TimePoint>> last_capture_at_;
};

}  // namespace qa
