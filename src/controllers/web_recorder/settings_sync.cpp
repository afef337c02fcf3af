#include "controllers/web_recorder/settings_sync.h"

#include <algorithm>

#include "backend/runtime/constants.h"
#include "controllers/web_recorder/envelope.h"
#include "core/text.h"
#include "version.h"

namespace qa {

SettingsSync::SettingsSync(RecorderContext context, CloudAPI& cloud, SettingsStore& settings,
                           LocalSettings local)
    : context_(std::move(context)),
      cloud_(cloud),
      settings_(settings),
      selected_monitor_indices_(std::move(local.selected_monitor_indices)),
      current_(static_cast<RecordingSettings&&>(local)) {
  for (const std::string& problem : local.problems) context_.status(problem);
}

SettingsSync::~SettingsSync() { join(); }

void SettingsSync::join() { threads_.join_all(); }

RecordingSettings SettingsSync::current() const {
  std::lock_guard lock(mu_);
  return current_;
}

int SettingsSync::interval_sec() const {
  std::lock_guard lock(mu_);
  return current_.interval_sec;
}

int SettingsSync::mouse_idle_cycles() const {
  std::lock_guard lock(mu_);
  return current_.mouse_idle_cycles;
}

std::string SettingsSync::ark_api_key() const {
  std::lock_guard lock(mu_);
  return current_.ark_api_key;
}

std::string SettingsSync::ark_model() const {
  std::lock_guard lock(mu_);
  return current_.ark_model;
}

std::chrono::milliseconds SettingsSync::interval_wait() const {
  return context_.timing.interval_second * interval_sec();
}

std::string SettingsSync::last_cloud_settings_status() const {
  std::lock_guard lock(mu_);
  return last_change_;
}

void SettingsSync::sync(bool refresh) {
  Json data = settings_.load_global_settings(refresh);
  if (data.is_object() && !data.empty()) apply(data);
}

void SettingsSync::start_config_fetch() {
  if (!cloud_.is_logged_in()) {
    ready_.set();
    return;
  }
  {
    std::lock_guard lock(fetch_mu_);
    if (fetch_running_) return;
    fetch_running_ = true;
  }
  threads_.start("config-fetch", [this] { fetch_attempt(); });
}

void SettingsSync::fetch_attempt() {
  if (!context_.stop.is_set()) {
    Json data = settings_.load_global_settings(true);
    if (data.is_object() && !data.empty()) {
      apply(data);
      fail_count_ = 0;
      show_rebind_alert_ = false;
      ready_.set();
    } else {
      int failures = ++fail_count_;
      if (cloud_.last_settings_error() == "need_rebind" || failures >= 20) {
        show_rebind_alert_ = true;
        context_.status("配置获取失败，请退出应用后重新登录以完成设备绑定");
      } else {
        context_.status("云端配置拉取失败（第 " + std::to_string(failures) + " 次），5秒后重试…");
      }
      // The next attempt is a thread of its own, so the queue never waits on the network.
      const auto retry = context_.timers.after(context_.timing.config_retry, [this] {
        threads_.start("config-fetch", [this] { fetch_attempt(); });
      });
      if (retry != 0) return;
    }
  }
  std::lock_guard lock(fetch_mu_);
  fetch_running_ = false;
}

void SettingsSync::apply(const Json& data) {
  const CloudRecordingSettings cloud = cloud_recording_settings(data);
  bool report = false;
  {
    std::lock_guard lock(mu_);
    std::vector<std::string> labels;
    auto take = [&labels]<class T>(const std::optional<T>& value, T& field, const char* label) {
      if (value && *value != field) {
        field = *value;
        labels.emplace_back(label);
      }
    };
    take(cloud.interval_sec, current_.interval_sec, "截图间隔");
    take(cloud.mouse_idle_cycles, current_.mouse_idle_cycles, "鼠标静止周期");
    std::optional<std::string> prompt;
    if (cloud.analysis_prompt)
      prompt = utf8_prefix(*cloud.analysis_prompt, ANALYSIS_PROMPT_MAX_LEN);
    take(prompt, current_.analysis_prompt, "提示词");
    take(cloud.ark_model, current_.ark_model, "模型");
    take(cloud.ark_api_key, current_.ark_api_key, "API Key");
    if (!labels.empty()) {
      std::string change_key;
      std::string shown;
      for (const auto& label : labels) {
        change_key += (change_key.empty() ? "" : ",") + label;
        shown += (shown.empty() ? "" : "、") + label;
      }
      if (change_key != last_change_) {
        last_change_ = change_key;
        context_.status("已同步云端统一配置：" + shown);
        report = true;
      }
    }
  }
  if (report && !context_.stop.is_set()) {
    threads_.start("device-status-now", [this] { report_device_status(); });
  }
}

Json SettingsSync::config_status() const {
  return {{"loaded", ready_.is_set()},
          {"fail_count", fail_count_.load()},
          {"show_alert", show_rebind_alert_.load()}};
}

void SettingsSync::report_device_status() {
  if (!cloud_.is_logged_in()) return;
  try {
    Json envelope = cloud_.report_device_status(APP_VERSION, settings_.load_global_settings());
    if (envelope_success(envelope)) {
      context_.status("设备状态已上报");
    } else {
      std::string message = string_at(envelope, "message");
      context_.status("设备状态上报失败: " + (message.empty() ? std::string("未知错误") : message));
    }
  } catch (const std::exception& e) {
    context_.status(std::string("设备状态上报异常: ") + e.what());
  }
}

void SettingsSync::start_device_status_loop() {
  when_set(context_.timers, ready_, std::chrono::milliseconds(100),
           context_.timing.config_ready_wait, [this] {
             repeat_on_thread(
                 context_.timers, threads_, "device-status", context_.timing.device_status_first,
                 context_.timing.device_status_period, [this] { report_device_status(); });
           });
}

}  // namespace qa
