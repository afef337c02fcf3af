#pragma once
// The user's own pause of recording: for a while, until tomorrow or until resumed. It
// is the user's state, not a recording setting, so it lives in a small file of the
// data folder and survives a restart.
//
// Owns the pause (guarded by mu_) and its file. Read by the capture tick, the tray and
// the API; changed by the API, the tray and commands from another copy.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "controllers/web_recorder/recorder_context.h"
#include "core/json.h"
#include "core/time.h"

namespace qa {

// What the user asked for: a length, the start of tomorrow, until resumed, or resume.
struct PauseRequest {
  enum class Kind { length, until_tomorrow, until_resumed, resume };
  Kind kind = Kind::resume;
  std::chrono::minutes length{0};
};
// "15m", "30m", "1h", "2h", "tomorrow", "indefinite", "off" (minutes 1 to 1440, hours
// 1 to 24); nullopt for anything else.
std::optional<PauseRequest> parse_pause_request(const std::string& text);

struct PauseState {
  bool paused = false;
  std::optional<TimePoint> until;  // none while paused: until resumed
};

// "已暂停，至 hh:mm", "已暂停，直到手动恢复", or "" when not paused.
std::string pause_text(const PauseState& state);

class RecordingPause {
 public:
  // Takes a pause that the file still holds; one that has run out is dropped.
  RecordingPause(RecorderContext context, std::filesystem::path file);

  // Applies a request from now on and says so in a status line; a new pause replaces
  // the one before.
  PauseState apply(const PauseRequest& request);
  // The pause now; a pause that has run out ends here, with its status line.
  PauseState state();

 private:
  PauseState state_locked();
  void save_locked() const;

  const RecorderContext context_;
  const std::filesystem::path file_;
  std::mutex mu_;
  PauseState state_;
};

}  // namespace qa
