#include "controllers/web_recorder/capture_tick.h"

#include "core/error_kind.h"

namespace qa {

CaptureTick::CaptureTick(RecorderContext context, CaptureTickParts parts)
    : context_(std::move(context)), parts_(parts) {}

bool CaptureTick::update_mouse_idle_and_is_idle(std::pair<int, int> pos) {
  if (last_mouse_pos_ && *last_mouse_pos_ == pos) {
    ++consecutive_same_mouse_;
  } else {
    consecutive_same_mouse_ = 1;
  }
  last_mouse_pos_ = pos;
  return consecutive_same_mouse_ >= parts_.settings.mouse_idle_cycles();
}

std::string consent_missing(const CloudAPI& cloud) {
  if (!cloud.is_logged_in()) return HOLD_NOT_LOGGED_IN;
  if (!cloud.device_bound()) return HOLD_NOT_BOUND;
  return "";
}

void CaptureTick::hold(const std::string& why, bool force) {
  if (hold_.get() != why || force) context_.status(why);
  hold_.set(why);
}

void CaptureTick::run(bool force, const std::string& trigger) {
  run_gated(force, trigger);
  if (parts_.after_tick) parts_.after_tick();
}

void CaptureTick::run_gated(bool force, const std::string& trigger) {
  if (!parts_.cloud.is_logged_in()) {
    hold(HOLD_NOT_LOGGED_IN, force);
    return;
  }
  std::unique_lock gate(gate_mu_, std::try_to_lock);
  if (!gate) {
    if (force) context_.status(TICK_BUSY);
    return;
  }
  running_ = true;
  struct Done {
    std::atomic<bool>& running;
    ~Done() { running = false; }
  } done{running_};
  parts_.settings.sync(true);
  // Nothing is captured for a user who has not bound this device to themselves: the
  // bind screen promises that recording starts with the binding.
  if (!parts_.cloud.device_bound()) {
    hold(HOLD_NOT_BOUND, force);
    return;
  }
  if (parts_.pause.state().paused) {
    // Paused time is neither captured nor counted as idle.
    if (force) context_.status("记录已暂停，本次未截图");
    return;
  }
  hold_.set("");
  const std::string recorded_at = format_iso_local(context_.clock.now());
  const auto pos = parts_.screen.get_cursor_pos();
  const bool idle = update_mouse_idle_and_is_idle(pos);
  parts_.idle.update(idle, force);
  if (idle && !force) return;

  CaptureFacts facts{pos, consecutive_same_mouse_, trigger, force, std::nullopt, std::nullopt};
  RecordingSettings snap = parts_.settings.current();

  auto skipped = [&](const std::string& error, const char* reason, std::string shown = {}) {
    if (shown.empty()) shown = error;
    // The user sees why captures fail, once per reason rather than on every tick; the
    // bound keeps reasons that differ every time (a counter in the text) from piling up.
    if (failures_seen_.size() < 32 && failures_seen_.insert(shown).second) context_.status(shown);
    facts.llm_skip_reason = reason;
    parts_.analysis.upload({recorded_at, 0, std::nullopt, std::nullopt, error, facts,
                            snap.analysis_prompt, snap.ark_model});
  };
  if (parts_.active_window != nullptr) {
    const std::optional<ActiveWindow> focused = parts_.active_window->active_window();
    if (focused && is_private_window(parts_.private_windows.rules(), *focused)) {
      // Neither the title nor the application goes into the record.
      skipped("隐私窗口", "private_window", "当前是隐私窗口，本次未截图");
      return;
    }
  }
  std::vector<CapturedMonitorImage> shots;
  try {
    shots =
        parts_.screen.capture_selected_monitor_images(parts_.settings.selected_monitor_indices());
  } catch (const MonitorSelectionError& e) {
    skipped(std::string("截图跳过: ") + e.what(), "no_monitor_selected");
    return;
  } catch (const ScreenCaptureError& e) {
    skipped(std::string("截图失败: ") + ScreenCaptureError::kind_name + ": " + e.what(),
            "screenshot_error");
    return;
  } catch (const std::exception& e) {
    skipped("截图失败: " + error_kind_name(e) + ": " + e.what(), "screenshot_error");
    return;
  }
  failures_seen_.clear();
  last_capture_at_.set(context_.clock.now());
  if (context_.stop.is_set()) return;

  facts.shots.emplace(shots.begin(), shots.end());
  parts_.analysis.submit({recorded_at, std::move(shots), std::move(facts),
                          std::move(snap.analysis_prompt), std::move(snap.ark_model),
                          std::move(snap.ark_api_key)});
}

}  // namespace qa
