// The version, the update flow and the two browser pages.

#include "api/desktop_api/update_ops.h"
#include "api/desktop_api/api_args.h"
#include "api/desktop_api/api_result.h"
#include "api/desktop_api/site_root.h"
#include "version.h"

namespace qa {

UpdateOps::UpdateOps(CloudAPI& cloud, UpdateManager& updates, ProcessLauncher& launcher,
                     WindowOps& window, const DesktopApiOptions& options, DelayedCalls& timers)
    : cloud_(cloud),
      updates_(updates),
      launcher_(launcher),
      window_(window),
      options_(options),
      timers_(timers) {}

void UpdateOps::register_with(ApiDispatcher& d) {
  d.add("get_app_version", [] { return Json{{"success", true}, {"version", APP_VERSION}}; });
  d.add("check_update", [this] { return check_update(); });
  d.add("download_update", optional_arg("payload", nullptr),
        [this](const Json& p) { return download_update(p); });
  d.add("install_update", [this] { return install_update(); });
  d.add("skip_update", required_arg("payload"), [this](const Json& p) { return skip_update(p); });
  d.add("get_update_progress", [this] { return get_update_progress(); });
  d.add("open_download_page",
        [this] { return open_in_browser(site_root(cloud_.base_url()), "已打开下载页面"); });
  d.add("open_lobster_page",
        [this] { return open_in_browser(options_.lobster_page_url, "已打开龙虾页面"); });
}

Json UpdateOps::check_update() {
  Json answer = cloud_.check_update(APP_VERSION);
  Json* update = answer.is_object() && answer.contains("update") ? &answer["update"] : nullptr;
  if (truthy_at(answer, "success") && truthy_at(answer, "has_update")) {
    const Json* version = update != nullptr ? find_member(*update, "version") : nullptr;
    // An offer we cannot act on is a failed check for the page, not a failed call.
    if (version == nullptr || version->is_null()) {
      return failure_answer("检查更新失败: 服务器返回的更新信息不完整");
    }
    if (string_at(*update, "update_type") != "force" &&
        updates_.is_version_skipped(arg_text(*version))) {
      return {{"success", true}, {"has_update", false}};
    }
  }
  if (update != nullptr && update->is_object()) {
    (*update)["platform"] = options_.platform == PlatformKind::macos ? "macos" : "windows";
    if (truthy_at(answer, "success") && truthy_at(answer, "has_update")) {
      updates_.set_update_info(*update);
    }
  }
  return answer;
}

Json UpdateOps::download_update(const Json& payload) {
  Json info = updates_.get_update_info().value_or(payload.is_object() ? payload : Json::object());
  if (!truthy_at(info, "download_url")) return failure_answer("无更新信息，请先检查更新");
  return updates_.start_download(info);
}

Json UpdateOps::install_update() {
  Json answer = updates_.verify_and_install();
  if (truthy_at(answer, "success")) {
    timers_.run_after(options_.timing.quit_delay, [this] { window_.quit_app(); });
  }
  return answer;
}

Json UpdateOps::skip_update(const Json& payload) {
  const Json* version = find_member(payload, "version");
  if (version != nullptr && truthy(*version)) updates_.save_skip_version(arg_text(*version));
  return {{"success", true}};
}

Json UpdateOps::get_update_progress() {
  Json answer = {{"success", true}};
  answer.update(updates_.get_progress());
  return answer;
}

Json UpdateOps::open_in_browser(const std::string& url, const char* done_message) {
  try {
    launcher_.open_detached(url);
  } catch (const std::exception& e) {
    return failure_answer(std::string("打开浏览器失败: ") + e.what());
  }
  return {{"success", true}, {"message", done_message}};
}

}  // namespace qa
