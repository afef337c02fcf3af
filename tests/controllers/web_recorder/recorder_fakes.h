#pragma once
// Fakes and a harness for the recording engine: a scripted cloud, a scripted screen
// and model, a fake clock and shrunken waits.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "backend/settings/global_settings_cache.h"
#include "backend/settings/settings_store.h"
#include "controllers/web_recorder/web_recorder_app.h"
#include "core/files.h"
#include "support/environment.h"
#include "support/eventually.h"
#include "support/recorder_timing.h"
#include "support/status_lines.h"
#include "support/temp_dir.h"

namespace qa::test {

// A gate that blocks callers until opened.
class Gate {
 public:
  void close() {
    std::lock_guard lock(mu_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mu_);
    ++waiting_;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
    --waiting_;
  }
  int waiting() const {
    std::lock_guard lock(mu_);
    return waiting_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = true;
  int waiting_ = 0;
};

class FakeCloud : public RecorderCloud {
 public:
  std::atomic<bool> logged_in{true};
  std::atomic<bool> bound{true};
  bool is_logged_in() const override { return logged_in; }
  bool device_bound() const override { return logged_in && bound; }
  std::optional<std::string> last_settings_error() const override {
    std::lock_guard lock(mu);
    return settings_error;
  }
  Json report_device_status(const std::string& version, const Json& local_config) override {
    std::lock_guard lock(mu);
    device_reports.push_back({{"version", version}, {"local_config", local_config}});
    return device_reply;
  }
  Json save_idle_stats(const std::string& work_date, long long total, long long count,
                       const Json& sessions) override {
    std::lock_guard lock(mu);
    idle_uploads.push_back({{"work_date", work_date},
                            {"total_idle_seconds", total},
                            {"idle_session_count", count},
                            {"sessions_json", sessions}});
    return idle_reply;
  }
  std::size_t reports() const {
    std::lock_guard lock(mu);
    return device_reports.size();
  }
  std::vector<Json> uploads() const {
    std::lock_guard lock(mu);
    return idle_uploads;
  }

  mutable std::mutex mu;
  std::optional<std::string> settings_error;
  Json device_reply = {{"success", true}};
  Json idle_reply = {{"success", true}};
  std::vector<Json> device_reports;
  std::vector<Json> idle_uploads;
};

// The screen (as a Windows desktop, so that several monitors can be had on any
// machine), the model and the record upload, scripted and safe from any thread.
class FakeCapture : public WindowsScreenApi, public RecordPipeline {
 public:
  enum class Fail { none, capture };

  std::optional<std::pair<int, int>> get_cursor_pos() override {
    std::lock_guard lock(mu);
    return cursor;
  }
  std::vector<WindowsMonitorInfo> enum_display_monitors() override {
    {
      std::lock_guard lock(mu);
      ++captures;
    }
    capture_gate.pass();
    std::lock_guard lock(mu);
    std::vector<WindowsMonitorInfo> list;
    for (int i = 0; i < monitors; ++i) {
      list.push_back({true, i * 8L, 0, i * 8L + 8, 6, i == 0 ? 1UL : 0UL, u"DISPLAY"});
    }
    return list;
  }
  PixelFrame grab_virtual_desktop(long left, long top, long right, long bottom) override {
    std::lock_guard lock(mu);
    if (fail == Fail::capture) throw std::runtime_error("抓屏失败");
    RawImage img{static_cast<int>(right - left), static_cast<int>(bottom - top), 3, {}};
    img.pixels.assign(static_cast<std::size_t>(img.width * img.height * 3), 40);
    return img;
  }
  ArkCallResult call_ark_analyze(const std::vector<std::string>& urls, const std::string& prompt,
                                 const std::string& model, const std::vector<std::string>& labels,
                                 const std::string& key) override {
    {
      std::lock_guard lock(mu);
      model_calls.push_back({{"urls", urls.size()},
                             {"prompt", prompt},
                             {"model", model},
                             {"labels", labels},
                             {"key", key}});
    }
    model_gate.pass();
    std::lock_guard lock(mu);
    return model_reply;
  }
  std::string extract_analysis_text(const Json& response) override {
    return string_at(response, "output_text");
  }
  bool write_activity_json(const ActivityOutcome& r) override {
    std::lock_guard lock(mu);
    records.push_back(build_activity_record(r));
    return accept_records;
  }
  std::vector<Json> all_records() const {
    std::lock_guard lock(mu);
    return records;
  }
  std::vector<Json> calls() const {
    std::lock_guard lock(mu);
    return model_calls;
  }
  int capture_count() const {
    std::lock_guard lock(mu);
    return captures;
  }
  void set_cursor(int x, int y) {
    std::lock_guard lock(mu);
    cursor = std::make_pair(x, y);
  }

  mutable std::mutex mu;
  std::optional<std::pair<int, int>> cursor = std::make_pair(0, 0);
  int monitors = 2;
  Fail fail = Fail::none;
  int captures = 0;
  ArkCallResult model_reply{200, Json{{"output_text", " 正在写代码 "}}, std::nullopt, std::nullopt};
  std::vector<Json> model_calls;
  std::vector<Json> records;
  bool accept_records = true;
  Gate capture_gate;
  Gate model_gate;
};

// One engine on fakes. Settings come from a scripted cache; config.json can be
// written before make().
struct Harness {
  Harness() {
    test::set_time_zone("UTC-8");
    clock.set(*from_local(2025, 3, 1, 9, 30, 0));
  }
  ~Harness() {
    part_stop.set();
    idle.reset();
    sync.reset();
    app.reset();
  }

  void write_config(const Json& config) {
    write_file(dir.path() / "config.json", dump_pretty(config));
  }
  void set_cloud_settings(Json data) {
    std::lock_guard lock(settings_mu);
    settings_envelope = {{"success", true}, {"data", std::move(data)}};
  }
  void fail_cloud_settings() {
    std::lock_guard lock(settings_mu);
    settings_envelope = {{"success", false}, {"message", "网络错误"}};
  }
  WebRecorderApp& make() {
    hooks.echo_status = [this](const std::string& line) { lines.add_echoed(line); };
    app = std::make_unique<WebRecorderApp>(RecorderParts{
        cloud, store, screen, capture, dir.path() / "idle_buffer.json", PlatformKind::other, clock,
        timing, std::move(hooks), summary, UserStateParts{dir.path(), active_window}});
    return *app;
  }
  // For a part made alone: its own stop event, the harness's clock and waits, and the
  // harness's lines.
  RecorderContext context() {
    return {part_stop, clock, timing, [this](const std::string& line) { lines.add(line); }};
  }
  // The settings sync alone, on the harness's cloud and settings files.
  SettingsSync& make_sync() {
    sync.emplace(context(), cloud, store, store.load_local_settings());
    return *sync;
  }
  // The idle statistics alone, with idle_interval as the interval in effect.
  IdleStats& make_idle() {
    idle.emplace(context(), cloud, dir.path() / "idle_buffer.json",
                 [this] { return idle_interval.load(); });
    return *idle;
  }
  // Every status line so far, without its time, also those the ring has dropped.
  std::vector<std::string> all_status() const { return lines.all(); }
  int count_status(const std::string& text) const { return lines.count(text); }
  bool has_status(const std::string& text) const { return lines.has(text); }

  TempDir dir;
  FakeClock clock;
  FakeCloud cloud;
  FakeCapture capture;
  // Shares the fake without owning it.
  ScreenCapture screen{ScreenBackend{ScreenSystem::windows,
                                     std::shared_ptr<WindowsScreenApi>(&capture, [](auto*) {}),
                                     nullptr, nullptr, nullptr}};
  std::mutex settings_mu;
  Json settings_envelope = {{"success", true}, {"data", Json::object()}};
  GlobalSettingsCache cache{{[this] { return cloud.is_logged_in(); },
                             [this] {
                               std::lock_guard lock(settings_mu);
                               return settings_envelope;
                             }},
                            clock};
  SettingsStore store{
      {dir.path() / "config.json", dir.path() / "integrations.json", dir.path() / "log"},
      cache,
      [](const char*) -> std::optional<std::string> { return std::nullopt; }};
  RecorderTiming timing = fast_timing();
  RecorderHooks hooks;
  SummaryParts summary;
  ActiveWindowSource* active_window = nullptr;
  StatusLines lines;
  std::unique_ptr<WebRecorderApp> app;
  Event part_stop;
  std::atomic<int> idle_interval{120};
  std::optional<SettingsSync> sync;
  std::optional<IdleStats> idle;
};

}  // namespace qa::test
