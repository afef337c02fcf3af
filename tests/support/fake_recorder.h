#pragma once
// A recorder for the API's tests: answers what the test set and records what the API
// asked of it.

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/desktop_api/recorder_port.h"

namespace qa::test {

class FakeRecorder final : public RecorderPort {
 public:
  void shutdown() override { note("shutdown"); }
  void queue_status(const std::string& text) override {
    std::lock_guard lock(mu_);
    statuses_.push_back(text);
  }
  void start_config_fetch() override { note("start_config_fetch"); }
  void clear_rebind_alert() override { note("clear_rebind_alert"); }
  void sync_global_settings(bool refresh) override {
    note(refresh ? "sync_global_settings(refresh)" : "sync_global_settings");
  }
  Json apply_settings(const Json&) override {
    note("apply_settings");
    return {{"ok", false}, {"message", "客户端配置为只读，请在管理后台修改云端统一配置"}};
  }
  Json config_status() override {
    return {{"loaded", true}, {"fail_count", 0}, {"show_alert", false}};
  }
  void capture_now() override { note("capture_now"); }
  void open_log_dir() override { note("open_log_dir"); }
  std::string submit_report_task(const std::string& start, const std::string& end,
                                 const std::string& type) override {
    note("submit_report_task " + start + " " + end + " " + type);
    if (fail_report) throw std::runtime_error("存储不可用");
    return "report_20250301140509_9f3a07c2";
  }
  bool submit_work_summary() override {
    note("submit_work_summary");
    return accept_summary;
  }
  Json recording_state() override {
    std::lock_guard lock(mu_);
    return recording;
  }
  bool pause_recording(const std::string& request) override {
    note("pause_recording " + request);
    return request == "15m" || request == "off";
  }
  Json private_windows() override {
    std::lock_guard lock(mu_);
    return private_rules;
  }
  std::string set_private_windows(const Json& rules) override {
    std::lock_guard lock(mu_);
    if (!rules.contains("apps")) return "隐私窗口列表缺少 apps 或 title_patterns";
    private_rules = rules;
    return "";
  }
  long long success_count() override { return 7; }
  long long pending_llm_count() override { return 2; }
  std::vector<std::string> status_messages() override {
    std::lock_guard lock(mu_);
    return statuses_;
  }
  std::optional<std::vector<long long>> selected_monitor_indices() override {
    std::lock_guard lock(mu_);
    return selection;
  }
  RecordingSettings current_settings() override {
    std::lock_guard lock(mu_);
    return settings;
  }
  Json list_monitors() override {
    std::lock_guard lock(mu_);
    if (monitors.is_null()) throw std::runtime_error("no screen");
    return monitors;
  }

  TokenTotals local_token_usage() override {
    note("local_token_usage");
    if (fail_local_tokens) throw std::runtime_error("scan failed");
    return local_tokens;
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  void clear_calls() {
    std::lock_guard lock(mu_);
    calls_.clear();
  }
  bool called(const std::string& what) const {
    for (const auto& c : calls()) {
      if (c == what) return true;
    }
    return false;
  }

  // Set by tests before use.
  std::atomic<bool> fail_report{false};
  std::atomic<bool> accept_summary{true};
  std::optional<std::vector<long long>> selection;
  RecordingSettings settings{120, 10, "提示词", "doubao-seed-2-0-mini-260215", ""};
  Json monitors = Json::array();
  TokenTotals local_tokens{1500, 1000, 500, 3};
  std::atomic<bool> fail_local_tokens{false};
  Json recording = {{"paused", false},
                    {"pause_text", ""},
                    {"paused_until", nullptr},
                    {"last_capture_at", nullptr},
                    {"next_capture_at", nullptr},
                    {"hold_reason", ""}};
  Json private_rules = {{"apps", {"KeePass"}}, {"title_patterns", {"无痕"}}};

 private:
  void note(std::string what) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(what));
  }

  mutable std::mutex mu_;
  std::vector<std::string> calls_;
  std::vector<std::string> statuses_;
};

}  // namespace qa::test
