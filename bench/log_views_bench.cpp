// The log views and a monthly report against the cloud stand-in holding 10, 1,000 or
// 100,000 records of one month: how long each takes and how much the process's resident
// size grows while it runs and keeps afterwards.
//
// The seeded service is kept in the build tree (bench-data/) and reused; delete that
// folder to seed again. A run at 100,000 takes minutes: --benchmark_filter=/1000/ etc.
//
// The stand-in sorts every matching record for each page it serves, which at 100,000
// records is most of the time measured. QA_BENCH_TIME_INDEX=1 seeds a service whose
// database also holds an index in listing order, as a real server would, so that what
// remains is the program's own share.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "api/desktop_api/desktop_web_api.h"
#include "backend/runtime/cloud_api.h"
#include "core/files.h"
#include "core/memory.h"
#include "models/reports/report_job.h"
#include "support/api_fixture.h"
#include "support/cloud_client_on_folder.h"
#include "support/environment.h"
#include "support/standin_process.h"

namespace qa {
namespace {

namespace fs = std::filesystem;

const std::string kPhone = "13800000000";
const std::string kDevice = "55555555555555555555555555555555";
const std::string kArkKey = "bench-ark-key";

// Resident size of this process in bytes.
double rss_bytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0;
  long long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096.0;
}

// The highest resident size seen while it lives.
class PeakRss {
 public:
  PeakRss() : peak_(rss_bytes()) {
    thread_ = std::thread([this] {
      while (!stop_) {
        const double now = rss_bytes();
        double seen = peak_.load();
        while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~PeakRss() { stop(); }
  double stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> peak_;
  std::thread thread_;
};

// About 1.3 KB of stored record, like an uploaded activity record.
std::string record_json(long long i, const std::string& recorded_at) {
  std::string analysis;
  for (int k = 0; k < 6; ++k) analysis += "用户正在编辑器里修改代码并查看终端里的测试输出，";
  analysis += "第 " + std::to_string(i) + " 条。";
  const Json record = {{"recorded_at", recorded_at},
                       {"prompt", std::string(200, 'p')},
                       {"model", "doubao-seed-2-0-mini-260215"},
                       {"api_http_status", 200},
                       {"analysis", analysis},
                       {"api_error", nullptr},
                       {"capture_trigger", "scheduled"},
                       {"manual_capture", false},
                       {"screen_count", 1},
                       {"raw_response",
                        {{"id", "resp_" + std::to_string(i)},
                         {"usage", {{"input_tokens", 1200}, {"output_tokens", 80}}}}},
                       {"user_phone", kPhone},
                       {"device_id", kDevice}};
  return record.dump();
}

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

// n records spread evenly over March 2025 (UTC+8), the oldest first; with `indexed`
// also an index in the order the service lists them.
void insert_records(const fs::path& db_file, long long n, bool indexed) {
  sqlite3* db = nullptr;
  check(sqlite3_open(db_file.string().c_str(), &db), db);
  sqlite3_busy_timeout(db, 10000);
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO activity_logs(user_phone, device_id, recorded_at, "
                           "log_date, log_hour, has_usage, input_tokens, output_tokens, "
                           "total_tokens, record, saved_at) VALUES(?,?,?,?,?,1,1200,80,1280,?,?)",
                           -1, &st, nullptr),
        db);
  const long long month_seconds = 31LL * 24 * 3600;
  for (long long i = 0; i < n; ++i) {
    const long long at = i * month_seconds / n;
    char recorded_at[64];
    std::snprintf(recorded_at, sizeof recorded_at, "2025-03-%02lldT%02lld:%02lld:%02lld.000+08:00",
                  at / 86400 + 1, at % 86400 / 3600, at % 3600 / 60, at % 60);
    const std::string text = recorded_at;
    const std::string record = record_json(i, text);
    sqlite3_bind_text(st, 1, kPhone.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, kDevice.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, text.substr(0, 10).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 5, at % 86400 / 3600);
    sqlite3_bind_text(st, 6, record.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 7, text.c_str(), -1, SQLITE_TRANSIENT);
    check(sqlite3_step(st), db);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (indexed)
    check(sqlite3_exec(db,
                       "CREATE INDEX bench_logs_in_listing_order ON activity_logs(user_phone, "
                       "recorded_at, id, device_id, log_date)",
                       nullptr, nullptr, nullptr),
          db);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

// One seeded service with its stand-ins running, and the program's side of it.
struct Service {
  explicit Service(long long n) {
    const fs::path data = fs::path(QA_BINARY_DIR) / "bench-data";
    const fs::path certs = data / "certs";
    const char* indexed_env = std::getenv("QA_BENCH_TIME_INDEX");
    const bool indexed = indexed_env && std::string(indexed_env) == "1";
    const fs::path db = data / ("cloud-" + std::to_string(n) + (indexed ? "-indexed" : "") + ".db");
    fs::create_directories(certs);
    const fs::path seed = data / "seed.json";
    write_file(seed, Json{{"users", {{{"phone", kPhone}, {"name", "张三"}}}},
                          {"devices", {{{"phone", kPhone}, {"device_id", kDevice}}}}}
                         .dump());
    const bool seeded = fs::exists(db);
    cloud = std::make_unique<test::StandinProcess>(
        test::server_program(),
        std::vector<std::string>{"serve", "--migrate", "--db", db.string(), "--port", "0",
                                 "--cert-dir", certs.string(), "--seed", seed.string(),
                                 "--rate-limit-per-address", "0", "--rate-limit-per-device", "0"});
    if (!seeded) insert_records(db, n, indexed);
    ark = std::make_unique<test::StandinProcess>(
        test::standin_program("ark_standin"),
        std::vector<std::string>{"--port", "0", "--cert-dir", certs.string(), "--api-key",
                                 kArkKey});
    test::set_env("WEXMOOR_CA_BUNDLE", (certs / "ca.pem").string());
    test::set_time_zone("UTC-8");

    api = test::cloud_client_on_folder(cloud->url(), home.path() / "data", kPhone, kDevice,
                                       {"4d:5e:01", "host-bench", "Linux"});
    DesktopApiOptions options;
    options.platform = PlatformKind::other;
    options.home = home.path();
    web = std::make_unique<DesktopWebApi>(recorder, *api, parts.updates, parts.startup,
                                          parts.launcher, options);
    report_cloud = std::make_unique<CloudApiReportCloud>(*api);
  }

  Json call(const std::string& name, const Json& args) {
    const BridgeAnswer answer = web->dispatcher().call(name, args);
    if (!answer.ok) throw std::runtime_error(name + ": " + answer.error);
    return answer.result;
  }

  ReportTask monthly_report() {
    ArkClientConfig config;
    config.endpoint = ark->url();
    config.timeout = std::chrono::seconds(60);
    config.stored_api_key = [] { return std::string(); };
    config.post = [](const std::string& url, const std::string& body,
                     std::vector<std::string> headers,
                     Timeout timeout) { return http_post_once(url, body, headers, timeout); };
    ReportJobContext ctx{*report_cloud, config, SystemClock::instance(),
                         [] { return std::string(); }, [] { return Json::object(); }};
    ReportTask task =
        new_report_task("2025-03-01", "2025-03-31", "monthly", kDevice, SystemClock::instance());
    generate_report_task(task, {}, kArkKey, ctx);
    return task;
  }

  test::TempDir home;
  std::unique_ptr<test::StandinProcess> cloud;
  std::unique_ptr<test::StandinProcess> ark;
  std::unique_ptr<CloudAPI> api;
  test::FakeRecorder recorder;
  test::DesktopParts parts{home.path()};
  std::unique_ptr<DesktopWebApi> web;
  std::unique_ptr<CloudApiReportCloud> report_cloud;
};

Service& service(long long n) {
  static std::map<long long, std::unique_ptr<Service>> services;
  auto& s = services[n];
  if (!s) s = std::make_unique<Service>(n);
  return *s;
}

// Runs op once per iteration and reports the resident size: before the first run
// (idle), at most during a run, and after the last, each over idle in MB.
template <class Op>
void measure(benchmark::State& state, Op op) {
  Service& s = service(state.range(0));
  give_back_free_memory();
  const double idle = rss_bytes();
  double peak = idle;
  for (auto _ : state) {
    PeakRss sampler;
    op(s, state);
    peak = std::max(peak, sampler.stop());
  }
  const double after = rss_bytes();
  constexpr double kMB = 1024.0 * 1024.0;
  state.counters["idle_MB"] = idle / kMB;
  state.counters["peak_over_idle_MB"] = (peak - idle) / kMB;
  state.counters["after_over_idle_MB"] = (after - idle) / kMB;
}

void BM_LogCalendar(benchmark::State& state) {
  measure(state, [](Service& s, benchmark::State& st) {
    const Json cal = s.call("get_log_calendar", Json::array({"2025-03"}));
    st.counters["summary_count"] = cal["summary_count"].get<double>();
  });
}

void BM_LogDay(benchmark::State& state) {
  measure(state, [](Service& s, benchmark::State& st) {
    const Json day = s.call("get_log_day", Json::array({"2025-03-16"}));
    st.counters["entries"] = day["count"].get<double>();
  });
}

// The oldest record has the first identifier; beyond the 10,000th of the device the
// listing cannot reach it and the view ends at the local lookup.
void BM_OldestDetail(benchmark::State& state) {
  measure(state, [](Service& s, benchmark::State& st) {
    const Json entry = s.call("get_log_entry", Json::array({"1"}));
    st.counters["found"] = entry.contains("id") ? 1 : 0;
  });
}

void BM_MonthlyReport(benchmark::State& state) {
  measure(state, [](Service& s, benchmark::State& st) {
    const ReportTask task = s.monthly_report();
    if (task.status != "completed") st.SkipWithError(task.error.value_or("report failed").c_str());
    st.counters["logs"] = static_cast<double>(task.logs_count);
  });
}

void small(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(10)->Arg(1000)->Iterations(5);
}
void large(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(100000)->Iterations(1);
}

BENCHMARK(BM_LogCalendar)->Apply(small);
BENCHMARK(BM_LogDay)->Apply(small);
BENCHMARK(BM_OldestDetail)->Apply(small);
BENCHMARK(BM_MonthlyReport)->Apply(small);
BENCHMARK(BM_LogCalendar)->Apply(large);
BENCHMARK(BM_LogDay)->Apply(large);
BENCHMARK(BM_OldestDetail)->Apply(large);
BENCHMARK(BM_MonthlyReport)->Apply(large);

}  // namespace
}  // namespace qa
