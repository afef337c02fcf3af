// The user's control over recording: the pause, what the indicator shows and the list
// of private windows. All of it is the user's own state on this computer; the cloud's
// recording settings stay read-only.

#include "api/desktop_api/api_args.h"
#include "api/desktop_api/api_result.h"
#include "api/desktop_api/settings_ops.h"

namespace qa {

namespace {

Json with_state(Json answer, const Json& state) {
  for (const auto& [key, value] : state.items()) answer[key] = value;
  return answer;
}

Json time_or_null(const std::optional<TimePoint>& t) {
  return t ? Json(format_iso_local(*t)) : Json(nullptr);
}

Json recording_state(WebRecorderApp& app) {
  const WebRecorderApp::RecordingIndicator now = app.recording_indicator();
  return {{"paused", now.pause.paused},
          {"pause_text", pause_text(now.pause)},
          {"paused_until", time_or_null(now.pause.until)},
          {"last_capture_at", time_or_null(now.last_capture_at)},
          {"next_capture_at", time_or_null(now.next_capture_at)},
          {"hold_reason", now.hold_reason}};
}

Json private_windows(const WebRecorderApp& app) {
  return private_window_rules_json(app.private_window_rules());
}

}  // namespace

Json SettingsOps::get_recording_state() {
  return with_state({{"success", true}}, recording_state(app_));
}

Json SettingsOps::pause_recording(const Json& payload) {
  const std::string duration = payload_text(payload, "duration");
  const std::optional<PauseRequest> request = parse_pause_request(duration);
  if (!request) return failure_answer("暂停时长应为 15m、30m、1h、tomorrow、indefinite 或 off");
  app_.pause_recording(*request);
  const Json state = recording_state(app_);
  const std::string text = string_at(state, "pause_text");
  return with_state({{"success", true}, {"message", text.empty() ? "已恢复记录" : text}}, state);
}

Json SettingsOps::get_private_windows() {
  return with_state({{"success", true}}, private_windows(app_));
}

Json SettingsOps::save_private_windows(const Json& payload) {
  std::string why;
  std::optional<PrivateWindowRules> rules = private_window_rules_from(payload, why);
  if (!rules) return failure_answer(why);
  try {
    app_.set_private_window_rules(std::move(*rules));
  } catch (const std::exception& e) {
    return failure_answer(std::string("保存失败：") + e.what());
  }
  return with_state({{"success", true}, {"message", "隐私窗口列表已保存"}}, private_windows(app_));
}

}  // namespace qa
