// Start at login, the settings form, capture, the log folder, summaries, idle
// statistics, the timeline, the PDF file and the version.

#include "api/desktop_api/api_args.h"
#include "api/desktop_api/api_result.h"
#include "api/desktop_api/desktop_web_api.h"
#include "api/desktop_api/pdf_file.h"
#include "core/files.h"
#include "core/text.h"
#include "version.h"

namespace qa {

namespace {

// A payload member as a call argument: absent or null leaves it out.
std::optional<std::string> optional_text(const Json& payload, std::string_view key) {
  const Json* v = find_member(payload, key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  return arg_text(*v);
}

}  // namespace

Json DesktopWebApi::get_autostart_status() {
  return {{"supported", startup_.platform_startup_is_supported()},
          {"enabled", startup_.platform_startup_is_enabled()}};
}

Json DesktopWebApi::get_config_status() { return app_.config_status(); }

Json DesktopWebApi::toggle_autostart(const Json& payload) {
  if (!startup_.platform_startup_is_supported()) {
    return {{"ok", false}, {"message", "当前平台不支持开机自启"}};
  }
  try {
    startup_.set_platform_startup(truthy_at(payload, "enabled"));
  } catch (const std::exception& e) {
    return {{"ok", false}, {"message", e.what()}};
  }
  return {{"ok", true}, {"enabled", startup_.platform_startup_is_enabled()}};
}

Json DesktopWebApi::save_settings(const Json& payload) { return app_.apply_settings(payload); }

Json DesktopWebApi::capture_now() {
  app_.capture_now();
  return {{"ok", true}, {"message", "截图任务已提交"}};
}

Json DesktopWebApi::open_log_dir() {
  app_.open_log_dir();
  return {{"ok", true}, {"message", "已请求打开日志目录"}};
}

Json DesktopWebApi::get_work_summary(const Json& work_date) {
  return guarded("查询工作概览失败：", [&]() -> Json {
    if (!cloud_.is_logged_in()) return failure_answer("未登录");
    std::string date = trim(arg_text(work_date));
    if (date.empty()) date = format_date(today());
    return cloud_.get_work_summary(date);
  });
}

Json DesktopWebApi::generate_work_summary() {
  return guarded("提交失败：", [&]() -> Json {
    if (!cloud_.is_logged_in()) return failure_answer("请先登录");
    if (!app_.submit_work_summary()) throw std::runtime_error("任务队列已关闭，无法提交新任务");
    return {{"success", true}, {"message", "工作概览生成任务已提交"}};
  });
}

Json DesktopWebApi::get_idle_stats(const Json& payload) {
  return guarded("查询闲置统计失败：", [&]() -> Json {
    std::optional<std::string> device_id = cloud_.device_id();
    if (find_member(payload, "device_id") != nullptr)
      device_id = optional_text(payload, "device_id");
    return cloud_.get_idle_stats(optional_text(payload, "start_date"),
                                 optional_text(payload, "end_date"), device_id);
  });
}

Json DesktopWebApi::get_timeline(const Json& payload) {
  return guarded("查询时段分布失败：", [&]() -> Json {
    return cloud_.get_timeline(optional_text(payload, "start_date"),
                               optional_text(payload, "end_date"));
  });
}

Json DesktopWebApi::select_pdf_save_path(const Json& default_filename) {
  return guarded("选择路径失败：", [&]() -> Json {
    Window* w = window();
    if (w == nullptr) return failure_answer("窗口未初始化");
    const std::vector<std::string> chosen = w->save_file_dialog(arg_text(default_filename));
    if (chosen.empty() || chosen.front().empty()) return failure_answer("用户取消");
    return {{"success", true}, {"path", chosen.front()}};
  });
}

Json DesktopWebApi::save_pdf_to_path(const Json& base64_pdf, const Json& file_path) {
  return guarded("保存失败：", [&]() -> Json {
    // Anything but text would be written as an empty or garbled file and reported saved.
    if (!base64_pdf.is_string()) throw std::runtime_error("PDF 数据不是文本");
    if (!file_path.is_string() || file_path.get<std::string>().empty())
      throw std::runtime_error("未指定保存路径");
    const std::string path = file_path.get<std::string>();
    // A NUL would cut the name short and the file would land under another name.
    if (!is_acceptable_path_text(path)) throw std::runtime_error("保存路径无效");
    save_base64_file(base64_pdf.get<std::string>(), path);
    return {{"success", true}, {"path", path}};
  });
}

Json DesktopWebApi::get_app_version() { return {{"success", true}, {"version", APP_VERSION}}; }

}  // namespace qa
