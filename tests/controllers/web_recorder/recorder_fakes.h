#pragma once
// Fakes and a harness for the recording engine: a scripted cloud, a scripted screen
// and model, a fake clock and shrunken waits.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "backend/settings/global_settings_cache.h"
#include "backend/settings/settings_store.h"
#include "controllers/web_recorder/web_recorder_app.h"
#include "core/files.h"
#include "support/cloud_client_on_folder.h"
#include "support/environment.h"
#include "support/eventually.h"
#include "support/recorder_timing.h"
#include "support/scripted_server.h"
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

// The cloud service as a scripted loopback server, and the engine's own client of it on
// a folder of its own, logged in with this device bound. Records, idle statistics and
// device reports are kept as the service received them.
class FakeCloud {
 public:
  explicit FakeCloud(const std::filesystem::path& dir)
      : trust_("WEXMOOR_CA_BUNDLE", trusted_cas(dir)),
        server_(Response::json(200, R"({"success":true})")) {
    server_.set_handler([this](const Request& r) { return answer(r); });
    api_ = cloud_client_on_folder(server_.url("/api"), dir, PHONE, "dev-1",
                                  MachineFacts{"4d:5e", "host-1", "Linux"});
    api_->check_device();
  }
  ~FakeCloud() { server_.stop(); }

  static constexpr const char* PHONE = "13800000000";
  CloudAPI& api() { return *api_; }

  void set_logged_in(bool logged_in) {
    api_->set_user_phone(logged_in ? std::optional<std::string>(PHONE) : std::nullopt);
  }
  // Unbound, the service refuses the settings of this device and knows no earlier
  // binding of it; the client learns the change at its next check.
  void set_bound(bool bound) {
    {
      std::lock_guard lock(mu_);
      bound_ = bound;
    }
    api_->check_device();
  }
  void set_settings(Json envelope) {
    std::lock_guard lock(mu_);
    settings_ = std::move(envelope);
  }
  void set_device_reply(Response r) {
    std::lock_guard lock(mu_);
    device_reply_ = std::move(r);
  }
  void set_idle_reply(Response r) {
    std::lock_guard lock(mu_);
    idle_reply_ = std::move(r);
  }
  void accept_records(bool accept) {
    std::lock_guard lock(mu_);
    accept_records_ = accept;
  }
  // Answers every later request to path with r (an endpoint without a script of its own).
  void reply_to(const std::string& path, Response r) {
    std::lock_guard lock(mu_);
    replies_[path] = std::move(r);
  }
  std::vector<Request> requests_to(const std::string& path) const {
    std::lock_guard lock(mu_);
    std::vector<Request> out;
    for (const auto& r : received_)
      if (r.path == path) out.push_back(r);
    return out;
  }
  std::vector<Json> bodies(const std::string& path) const {
    std::vector<Json> out;
    for (const auto& r : requests_to(path)) out.push_back(parse_json(r.body).value_or(Json()));
    return out;
  }
  std::vector<Json> records() const { return bodies("/api/save_log.php"); }
  std::vector<Json> uploads() const { return bodies("/api/save_idle_stats.php"); }
  std::vector<Json> device_reports() const { return bodies("/api/report_device_status.php"); }
  std::size_t reports() const { return device_reports().size(); }

 private:
  Response answer(const Request& r) {
    std::lock_guard lock(mu_);
    received_.push_back(r);
    if (auto it = replies_.find(r.path); it != replies_.end()) return it->second;
    if (r.path == "/api/get_global_settings.php") {
      return bound_ ? Response::json(200, settings_.dump())
                    : Response::json(200, R"({"success":false,"message":"设备未绑定"})");
    }
    if (r.path == "/api/device_check.php")
      return Response::json(200, Json{{"success", true}, {"bound", bound_}}.dump());
    if (r.path == "/api/find_device.php") return Response::json(200, R"({"success":false})");
    if (r.path == "/api/save_log.php")
      return Response::json(200, Json{{"success", accept_records_}}.dump());
    if (r.path == "/api/report_device_status.php") return device_reply_;
    if (r.path == "/api/save_idle_stats.php") return idle_reply_;
    return Response::json(200, R"({"success":true})");
  }

  // The scripted server's CA beside what the test trusts already (the stand-ins').
  static std::string trusted_cas(const std::filesystem::path& dir) {
    std::string pem = read_file(test_tls_files().ca_cert).value_or("");
    if (const char* other = std::getenv("WEXMOOR_CA_BUNDLE")) pem += read_file(other).value_or("");
    std::filesystem::create_directories(dir);
    write_file(dir / "ca.pem", pem);
    return (dir / "ca.pem").string();
  }

  ScopedEnv trust_;
  ScriptedServer server_;
  std::unique_ptr<CloudAPI> api_;
  mutable std::mutex mu_;
  bool bound_ = true;
  bool accept_records_ = true;
  Json settings_ = {{"success", true}, {"data", Json::object()}};
  Response device_reply_ = Response::json(200, R"({"success":true})");
  Response idle_reply_ = Response::json(200, R"({"success":true})");
  std::map<std::string, Response> replies_;
  std::vector<Request> received_;
};

// The screen (as a Windows desktop, so that several monitors can be had on any
// machine) and the model's endpoint, scripted and safe from any thread.
class FakeCapture : public WindowsScreenApi {
 public:
  enum class Fail { none, capture };

  std::optional<std::pair<int, int>> get_cursor_pos() override {
    std::lock_guard lock(mu);
    ++cursor_reads;
    return cursor;
  }
  // Ticks that got as far as the cursor, captured or idle.
  int tick_count() const {
    std::lock_guard lock(mu);
    return cursor_reads;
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
  // The Ark client's transport: notes what the call asked for, then answers model_reply.
  HttpResponse post(const std::string& body, const std::vector<std::string>& headers) {
    Json call = {{"urls", 0}, {"prompt", ""}, {"model", ""}, {"labels", Json::array()}};
    if (auto request = parse_json(body)) {
      call["model"] = (*request)["model"];
      const Json& content = (*request)["input"][0]["content"];
      for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i]["type"] == "input_image") {
          call["urls"] = call["urls"].get<int>() + 1;
        } else if (i == 0) {
          call["prompt"] = content[i]["text"];
        } else {
          call["labels"].push_back(content[i]["text"]);
        }
      }
    }
    const std::string bearer = "Authorization: Bearer ";
    for (const auto& h : headers)
      if (h.starts_with(bearer)) call["key"] = h.substr(bearer.size());
    {
      std::lock_guard lock(mu);
      model_calls.push_back(std::move(call));
    }
    model_gate.pass();
    std::lock_guard lock(mu);
    return model_reply;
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
  int cursor_reads = 0;
  HttpResponse model_reply{200, R"({"output_text":" 正在写代码 "})", ""};
  std::vector<Json> model_calls;
  Gate capture_gate;
  Gate model_gate;
};

// One engine on the scripted cloud, screen and model endpoint. config.json can be
// written before make().
struct Harness {
  Harness() {
    test::set_time_zone("UTC-8");
    clock.set(*from_local(2025, 3, 1, 9, 30, 0));
  }
  ~Harness() {
    part_stop.set();
    timers.shutdown();
    idle.reset();
    sync.reset();
    app.reset();
  }

  void write_config(const Json& config) {
    write_file(dir.path() / "config.json", dump_pretty(config));
  }
  void set_cloud_settings(Json data) {
    cloud.set_settings({{"success", true}, {"data", std::move(data)}});
  }
  void fail_cloud_settings() { cloud.set_settings({{"success", false}, {"message", "网络错误"}}); }
  WebRecorderApp& make() {
    hooks.echo_status = [this](const std::string& line) { lines.add_echoed(line); };
    app = std::make_unique<WebRecorderApp>(
        RecorderParts{cloud.api(), store, screen, ark, console, dir.path() / "idle_buffer.json",
                      PlatformKind::other, clock, timing, std::move(hooks), summary,
                      UserStateParts{dir.path(), active_window}});
    return *app;
  }
  // For a part made alone: its own stop event, the harness's clock and waits, and the
  // harness's lines.
  RecorderContext context() {
    return {part_stop, clock, timing, timers, [this](const std::string& line) { lines.add(line); }};
  }
  // The settings sync alone, on the harness's cloud and settings files.
  SettingsSync& make_sync() {
    sync.emplace(context(), cloud.api(), store, store.load_local_settings());
    return *sync;
  }
  // The idle statistics alone, with idle_interval as the interval in effect.
  IdleStats& make_idle() {
    idle.emplace(context(), cloud.api(), dir.path() / "idle_buffer.json",
                 [this] { return idle_interval.load(); });
    return *idle;
  }
  // Every status line so far, without its time, also those the ring has dropped.
  std::vector<std::string> all_status() const { return lines.all(); }
  int count_status(const std::string& text) const { return lines.count(text); }
  bool has_status(const std::string& text) const { return lines.has(text); }

  TempDir dir;
  FakeClock clock;
  FakeCloud cloud{dir.path() / "cloud"};
  FakeCapture capture;
  // The key when the cloud's settings name none.
  std::string stored_key = "stored-key";
  ArkClient ark{
      {"https://ark.test/api/v3/responses", [this] { return stored_key; }, std::chrono::seconds(5),
       [this](const std::string&, const std::string& body, const std::vector<std::string>& headers,
              Timeout) { return capture.post(body, headers); }}};
  std::ostringstream console;
  // Shares the fake without owning it.
  ScreenCapture screen{ScreenBackend{ScreenSystem::windows,
                                     std::shared_ptr<WindowsScreenApi>(&capture, [](auto*) {}),
                                     nullptr, nullptr, nullptr}};
  GlobalSettingsCache cache{cloud.api(), clock};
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
  // The parts' timers, on real time like the engine's: the waits are shrunk instead.
  TimerQueue timers{"timers", SteadyClock::instance(), std::chrono::minutes(1)};
  std::atomic<int> idle_interval{120};
  std::optional<SettingsSync> sync;
  std::optional<IdleStats> idle;
};

}  // namespace qa::test
