// Keeps the recorder's settings in step with the cloud's global settings, gates the
// scheduler on the first successful fetch and reports the device's status.

#include "backend/runtime/constants.h"
#include "backend/settings/setting_values.h"
#include "controllers/web_recorder/envelope.h"
#include "controllers/web_recorder/web_recorder_app.h"
#include "core/text.h"
#include "version.h"

namespace qa {

void WebRecorderApp::_sync_global_settings(bool refresh) {
  Json data = settings_.load_global_settings(refresh);
  if (data.is_object() && !data.empty()) _apply_settings_data(data);
}

void WebRecorderApp::_start_config_fetch() {
  if (!cloud_.is_logged_in()) {
    _config_ready.set();
    return;
  }
  {
    std::lock_guard lock(_settings_refresh_lock);
    if (_settings_refresh_running) return;
    _settings_refresh_running = true;
  }
  start_thread("config-fetch", [this] { _config_fetch_worker(); });
}

void WebRecorderApp::_config_fetch_worker() {
  while (!stop_event_.is_set()) {
    Json data = settings_.load_global_settings(true);
    if (data.is_object() && !data.empty()) {
      _apply_settings_data(data);
      _config_fail_count = 0;
      show_rebind_alert_ = false;
      _config_ready.set();
      break;
    }
    int failures = ++_config_fail_count;
    if (cloud_.last_settings_error() == "need_rebind" || failures >= 20) {
      show_rebind_alert_ = true;
      _queue_status("配置获取失败，请退出应用后重新登录以完成设备绑定");
    } else {
      _queue_status("云端配置拉取失败（第 " + std::to_string(failures) + " 次），5秒后重试…");
    }
    if (stop_event_.wait_for(timing_.config_retry)) break;
  }
  std::lock_guard lock(_settings_refresh_lock);
  _settings_refresh_running = false;
}

void WebRecorderApp::_apply_settings_data(const Json& data) {
  bool report = false;
  {
    std::lock_guard lock(settings_mu_);
    std::vector<std::string> labels;
    auto take_number = [&](const char* key, int lo, int hi, int& field, const char* label) {
      auto value = clamped_whole_number(find_member(data, key), lo, hi);
      if (value && *value != field) {
        field = *value;
        labels.emplace_back(label);
      }
    };
    take_number("interval_sec", INTERVAL_MIN_SEC, INTERVAL_MAX_SEC, _interval_sec, "截图间隔");
    take_number("mouse_idle_cycles", MOUSE_IDLE_MIN, MOUSE_IDLE_MAX, _mouse_idle_cycles,
                "鼠标静止周期");
    if (auto prompt = nonblank_text(find_member(data, "analysis_prompt"))) {
      std::string cut = utf8_prefix(*prompt, ANALYSIS_PROMPT_MAX_LEN);
      if (cut != _analysis_prompt) {
        _analysis_prompt = std::move(cut);
        labels.emplace_back("提示词");
      }
    }
    if (auto model = listed_ark_model(find_member(data, "ark_model"))) {
      if (*model != _ark_model) {
        _ark_model = std::move(*model);
        labels.emplace_back("模型");
      }
    }
    if (auto key = nonblank_text(find_member(data, "ark_api_key"))) {
      if (*key != _ark_api_key) {
        _ark_api_key = std::move(*key);
        labels.emplace_back("API Key");
      }
    }
    if (!labels.empty()) {
      std::string change_key;
      std::string shown;
      for (const auto& label : labels) {
        change_key += (change_key.empty() ? "" : ",") + label;
        shown += (shown.empty() ? "" : "、") + label;
      }
      if (change_key != _last_cloud_settings_status) {
        _last_cloud_settings_status = change_key;
        _queue_status("已同步云端统一配置：" + shown);
        report = true;
      }
    }
  }
  if (report && !stop_event_.is_set()) {
    start_thread("device-status-now", [this] { _do_report_device_status(); });
  }
}

std::string WebRecorderApp::last_cloud_settings_status() const {
  std::lock_guard lock(settings_mu_);
  return _last_cloud_settings_status;
}

Json WebRecorderApp::config_status() const {
  return {{"loaded", _config_ready.is_set()},
          {"fail_count", _config_fail_count.load()},
          {"show_alert", show_rebind_alert_.load()}};
}

Json WebRecorderApp::apply_settings(const Json& /*form*/) {
  _sync_global_settings(true);
  return {{"ok", false}, {"message", "客户端配置为只读，请在管理后台修改云端统一配置"}};
}

void WebRecorderApp::_do_report_device_status() {
  if (!cloud_.is_logged_in()) return;
  try {
    Json envelope = cloud_.report_device_status(APP_VERSION, settings_.load_global_settings());
    if (envelope_success(envelope)) {
      _queue_status("设备状态已上报");
    } else {
      std::string message = string_at(envelope, "message");
      _queue_status("设备状态上报失败: " + (message.empty() ? std::string("未知错误") : message));
    }
  } catch (const std::exception& e) {
    _queue_status(std::string("设备状态上报异常: ") + e.what());
  }
}

void WebRecorderApp::_device_status_report_loop() {
  const auto deadline = std::chrono::steady_clock::now() + timing_.config_ready_wait;
  while (!_config_ready.is_set()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (stop_event_.wait_for(std::min(left, std::chrono::milliseconds(100)))) return;
  }
  if (stop_event_.wait_for(timing_.device_status_first)) return;
  while (!stop_event_.is_set()) {
    _do_report_device_status();
    if (stop_event_.wait_for(timing_.device_status_period)) return;
  }
}

}  // namespace qa
