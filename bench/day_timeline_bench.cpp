// The day timeline and the search against the cloud stand-in over HTTPS: a day of 720
// records (every 30 s for six hours) opened with previews, and a 30-day search over
// 20,000 records. Goals: at most 1 s and 2 s.
#include <benchmark/benchmark.h>

#include <atomic>

#include "api/desktop_api/desktop_web_api.h"
#include "backend/platform/fake/fake_launcher.h"
#include "core/files.h"
#include "core/owned_threads.h"
#include "support/api_fixture.h"
#include "support/standin_process.h"

namespace {

constexpr int kDayRecords = 720;
constexpr int kDays = 30;
constexpr int kTotalRecords = 20000;
constexpr const char* kPhone = "13800000000";
constexpr const char* kDevice = "bench-device-0001";

// A record the way the program uploads one: the prompt, the model's answer with its
// usage, the monitors.
qa::Json record(const qa::Date& day, int second, int n) {
  const auto t =
      *qa::from_local(day.year, day.month, day.day, 9, 0, 0) + std::chrono::seconds(second);
  const std::string analysis = n % 97 == 0 ? "用户在表格中整理预算评审的数字，并核对上季度的支出。"
                                           : "用户在编辑器中编写单元测试，随后在终端运行构建。";
  return {{"recorded_at", qa::format_iso_local(t)},
          {"prompt", std::string(200, 'p') + "请根据截图简要描述用户当前正在做什么，一到两句话。"},
          {"model", "doubao-seed-2-0-mini-260215"},
          {"api_http_status", 200},
          {"analysis", analysis},
          {"api_error", nullptr},
          {"raw_response",
           {{"id", "resp_" + std::to_string(n)},
            {"output",
             {{{"type", "message"}, {"content", {{{"type", "output_text"}, {"text", analysis}}}}}}},
            {"usage", {{"input_tokens", 2345}, {"output_tokens", 56}, {"total_tokens", 2401}}}}},
          {"capture_mode", "per_monitor_image_array"},
          {"screenshot_count", 2},
          {"screenshot_metadata",
           {{{"position", 1}, {"total", 2}, {"monitor_index", 0}, {"display_name", "显示器 1"}},
            {{"position", 2}, {"total", 2}, {"monitor_index", 1}, {"display_name", "显示器 2"}}}},
          {"mouse_x", 100},
          {"mouse_y", 200},
          {"mouse_idle_cycles", 0},
          {"capture_trigger", "schedule"},
          {"manual_capture", 0}};
}

qa::test::StandinOptions options() {
  qa::test::StandinOptions o;
  o.seed = {{"users", {{{"phone", kPhone}, {"name", "张三"}, {"position", "工程师"}}}},
            {"devices", {{{"phone", kPhone}, {"device_id", kDevice}, {"device_name", "测试机"}}}}};
  return o;
}

struct World {
  qa::test::Standins standins{options()};
  qa::test::TempDir dir;
  qa::Paths paths;
  qa::test::DesktopParts parts{dir.path()};
  std::unique_ptr<qa::test::EngineOnCloud> engine;
  std::unique_ptr<qa::DesktopWebApi> api;
  qa::Date busy_day{};
  std::string error;

  World() {
    standins.export_environment();
    paths.DATA_DIR = dir.path();
    paths.LOG_DIR = dir.path() / "log";
    paths.USER_CONFIG_FILE = dir.path() / "user_config.json";
    paths.DEVICE_ID_FILE = dir.path() / ".device_id";
    paths.DEVICE_SEED_FILE = dir.path() / ".device_seed";
    qa::write_file(paths.USER_CONFIG_FILE, qa::Json{{"phone", kPhone}}.dump());
    qa::write_file(paths.DEVICE_ID_FILE, kDevice);
    engine = std::make_unique<qa::test::EngineOnCloud>(
        std::make_unique<qa::CloudAPI>(standins.cloud_base(), paths,
                                       qa::MachineFacts{"4d:5e", "bench", "Linux"}),
        paths, parts.launcher, standins.ark_endpoint());
    api = std::make_unique<qa::DesktopWebApi>(engine->app(), engine->cloud(), parts.updates,
                                              parts.startup, parts.launcher);
    const qa::LocalTime now = qa::to_local(std::chrono::system_clock::now());
    const qa::Date today{now.year, now.month, now.day};
    busy_day = qa::add_days(today, -1);
    seed(today);
  }

  // The busy day has its 720; the other days share the rest of the 20,000.
  void seed(const qa::Date& today) {
    std::vector<std::pair<qa::Date, int>> days;
    const int per_day = (kTotalRecords - kDayRecords) / (kDays - 1);
    for (int d = 0; d < kDays; ++d) {
      const qa::Date day = qa::add_days(today, -d);
      days.emplace_back(day, day == busy_day ? kDayRecords : per_day);
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    qa::OwnedThreads workers;
    for (int w = 0; w < 8; ++w) {
      workers.start("bench-seed-" + std::to_string(w), [&] {
        for (std::size_t i = next++; i < days.size() && !failed; i = next++) {
          const auto [day, count] = days[i];
          for (int n = 0; n < count; ++n) {
            qa::Json r = record(day, n * 30 % (12 * 3600), n);
            if (!qa::truthy_at(engine->cloud().save_log(r), "success")) failed = true;
          }
        }
      });
    }
    workers.join_all();
    if (failed) error = "seeding the stand-in failed";
  }

  qa::Json call(const std::string& name, const qa::Json& args) {
    const auto answer = api->dispatcher().call(name, args);
    return answer.ok ? answer.result : qa::Json{{"success", false}, {"message", answer.error}};
  }
};

World& world() {
  static World w;
  return w;
}

void BM_day_timeline_720_records(benchmark::State& state) {
  World& w = world();
  if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
  const std::string day = qa::format_date(w.busy_day);
  for (auto _ : state) {
    const qa::Json r = w.call("get_log_day_timeline", qa::Json::array({day}));
    if (r["success"] != true || r["count"] != kDayRecords)
      return state.SkipWithError(("unexpected answer: " + r.dump().substr(0, 200)).c_str());
  }
}
BENCHMARK(BM_day_timeline_720_records)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_search_30_days_20000_records(benchmark::State& state) {
  World& w = world();
  if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
  for (auto _ : state) {
    const qa::Json r = w.call("search_logs", qa::Json::array({{{"query", "预算评审"}}}));
    if (r["success"] != true || r["total"].get<long long>() == 0)
      return state.SkipWithError(("unexpected answer: " + r.dump().substr(0, 200)).c_str());
  }
}
BENCHMARK(BM_search_30_days_20000_records)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
