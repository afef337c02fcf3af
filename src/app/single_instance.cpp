#include "app/single_instance.h"

#include <array>
#include <stdexcept>

#include "api/desktop_api/desktop_web_api.h"
#include "app/console.h"
#include "core/text.h"
#include "version.h"

namespace qa {

bool bring_window_to_front(InstanceMutexApi& api) {
  constexpr int SW_RESTORE = 9;
  void* window = api.find_window(APP_NAME);
  if (window == nullptr) return false;
  api.show_window(window, SW_RESTORE);
  api.set_foreground_window(window);
  return true;
}

bool ensure_single_instance(InstanceMutexApi& api) {
  constexpr unsigned long ERROR_ALREADY_EXISTS = 183;
  if (api.create_owned_mutex(SINGLE_INSTANCE_MUTEX) != ERROR_ALREADY_EXISTS) return true;
  // A browser's app window that was closed is opened again by the running copy's tray.
  if (!bring_window_to_front(api) && !api.ask_tray_to_show()) {
    console_line(concat({APP_NAME, " 已在运行（无窗口可显示），本次启动已退出"}));
  }
  return false;
}

namespace {

FolderInstance held(InstanceClaim claim) {
  if (!claim.error.empty()) console_line("单实例检查不可用，继续运行：" + claim.error);
  return {false, std::move(claim.lock)};
}

}  // namespace

FolderInstance claim_data_folder(const std::filesystem::path& data_dir) {
  InstanceClaim claim = claim_instance(data_dir);
  if (!claim.held_elsewhere) return held(std::move(claim));
  switch (ask_running_copy_to_show(data_dir)) {
    case ShowAnswer::shown:
      return {true, nullptr};
    case ShowAnswer::quitting:
      // Ending silently here would leave nothing running once the other copy is gone.
      console_line(WAITING_FOR_QUITTING_COPY);
      return held(claim_instance_when_free(data_dir));
    case ShowAnswer::no_window:
    case ShowAnswer::no_answer:
      break;
  }
  console_line(concat({APP_NAME, " 已在运行（无窗口可显示），本次启动已退出"}));
  return {true, nullptr};
}

bool is_command_operation(const std::string& op) {
  static constexpr std::array<const char*, 7> ops = {
      "check_login_status", "login", "register", "bind_device_api", "logout", "pause_recording",
      "get_recording_state"};
  for (const char* o : ops) {
    if (op == o) return true;
  }
  return false;
}

std::string answer_command(const DesktopWebApi& api, const std::string& request) {
  const std::optional<Json> parsed = parse_json(request);
  const Json* op = parsed && parsed->is_object() ? find_member(*parsed, "op") : nullptr;
  if (op == nullptr || !op->is_string() || !is_command_operation(op->get<std::string>())) {
    return dump_compact({{"ok", false}, {"error", "不支持的命令"}});
  }
  const Json* args = find_member(*parsed, "args");
  const BridgeAnswer answer =
      api.dispatcher().call(op->get<std::string>(), args != nullptr ? *args : Json(nullptr));
  if (!answer.ok) return dump_compact({{"ok", false}, {"error", answer.error}});
  return dump_compact({{"ok", true}, {"result", answer.result}});
}

ApiCall running_copy_call(const std::filesystem::path& data_dir) {
  return [data_dir](const std::string& op, const Json& args) -> Json {
    const CallAnswer answer =
        ask_running_copy_to_call(data_dir, dump_compact({{"op", op}, {"args", args}}));
    if (answer.kind == CallAnswer::Kind::quitting)
      throw CommandCopyGone(WAITING_FOR_QUITTING_COPY, true);
    if (answer.kind != CallAnswer::Kind::answered)
      throw CommandCopyGone("正在运行的程序没有应答", false);
    const std::optional<Json> reply = parse_json(answer.text);
    if (!reply || !reply->is_object()) throw std::runtime_error("正在运行的程序应答有误");
    if (!truthy_at(*reply, "ok")) throw std::runtime_error(string_at(*reply, "error"));
    const Json* result = find_member(*reply, "result");
    return result != nullptr ? *result : Json(nullptr);
  };
}

ApiCall local_call(const DesktopWebApi& api) {
  return [&api](const std::string& op, const Json& args) -> Json {
    const BridgeAnswer answer = api.dispatcher().call(op, args);
    if (!answer.ok) throw std::runtime_error(answer.error);
    return answer.result;
  };
}

}  // namespace qa
