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

}  // namespace

Json SettingsOps::get_recording_state() {
  return with_state({{"success", true}}, app_.recording_state());
}

Json SettingsOps::pause_recording(const Json& payload) {
  const std::string duration = payload_text(payload, "duration");
  if (!app_.pause_recording(duration)) {
    return failure_answer("暂停时长应为 15m、30m、1h、tomorrow、indefinite 或 off");
  }
  const Json state = app_.recording_state();
  const std::string text = string_at(state, "pause_text");
  return with_state({{"success", true}, {"message", text.empty() ? "已恢复记录" : text}}, state);
}

Json SettingsOps::get_private_windows() {
  return with_state({{"success", true}}, app_.private_windows());
}

Json SettingsOps::save_private_windows(const Json& payload) {
  const std::string why = app_.set_private_windows(payload);
  if (!why.empty()) return failure_answer(why);
  return with_state({{"success", true}, {"message", "隐私窗口列表已保存"}}, app_.private_windows());
}

}  // namespace qa
