// The log views and a monthly report against the cloud service (quindle_server) holding
// 10, 1,000 or 100,000 records of one month: how long each takes and how much the
// process's resident size grows while it runs and keeps afterwards.
//
// The records are written through the service's own storage. On SQLite the seeded
// database is kept in the build tree (bench-data/) and reused; delete that folder to
// seed again. Under scripts/with-postgres (QA_TEST_POSTGRES set) the service runs on
// PostgreSQL instead, in a schema of its own per size. A run at 100,000 takes a minute or
// so: --benchmark_filter=/1000/ etc.

#include <benchmark/benchmark.h>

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
#include "core/environment.h"
#include "core/files.h"
#include "core/memory.h"
#include "models/reports/report_job.h"
#include "server/db/migrations.h"
#include "server/db/open_database.h"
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

// The service's database: a kept SQLite file, or a schema of the PostgreSQL database
// that QA_TEST_POSTGRES names. `args` point the server at it.
struct BenchDatabase {
  explicit BenchDatabase(long long n, const fs::path& data) {
    const std::string postgres = environment_text("QA_TEST_POSTGRES").value_or("");
    if (postgres.empty()) {
      file = (data / ("cloud-" + std::to_string(n) + ".db")).string();
      args = {"--db", file};
      return;
    }
    const std::string schema = "log_views_" + std::to_string(n);
    server::open_database(postgres, "", 1)->with_connection([&](server::Connection& c) {
      c.exec_script("CREATE SCHEMA IF NOT EXISTS " + schema);
    });
    url = postgres + " options='-csearch_path=" + schema + "'";
    args = {"--database-url", url};
  }
  std::unique_ptr<server::Database> open() const { return server::open_database(url, file, 1); }
  std::string file, url;
  std::vector<std::string> args;
};

// n records spread evenly over March 2025 (UTC+8), the oldest first, unless the
// database holds them already.
void insert_records(const BenchDatabase& where, long long n) {
  auto db = where.open();
  server::migrate(*db);
  db->transact(server::Access::write, [&](server::Connection& c) {
    if (server::int_of(c.query("SELECT COUNT(*) FROM activity_logs")[0][0]) == n) return;
    c.run("DELETE FROM activity_logs");
    const long long month_seconds = 31LL * 24 * 3600;
    for (long long i = 0; i < n; ++i) {
      const long long at = i * month_seconds / n;
      char recorded_at[64];
      std::snprintf(recorded_at, sizeof recorded_at,
                    "2025-03-%02lldT%02lld:%02lld:%02lld.000+08:00", at / 86400 + 1,
                    at % 86400 / 3600, at % 3600 / 60, at % 60);
      const std::string text = recorded_at;
      c.run(
          "INSERT INTO activity_logs(user_phone, device_id, recorded_at, log_date, log_hour, "
          "has_usage, input_tokens, output_tokens, total_tokens, record, saved_at) "
          "VALUES(?, ?, ?, ?, ?, 1, 1200, 80, 1280, ?, ?)",
          {kPhone, kDevice, text, text.substr(0, 10), at % 86400 / 3600, record_json(i, text),
           text});
    }
  });
  // What PostgreSQL's autovacuum does soon after a month of uploads: statistics for the
  // planner and the visibility map that lets a page be read from the index alone.
  if (db->dialect() == server::Dialect::postgres)
    db->with_connection(
        [](server::Connection& c) { c.exec_script("VACUUM ANALYZE activity_logs"); });
}

// One seeded service with its stand-ins running, and the program's side of it.
struct Service {
  explicit Service(long long n) {
    const fs::path data = fs::path(QA_BINARY_DIR) / "bench-data";
    const fs::path certs = data / "certs";
    fs::create_directories(certs);
    const BenchDatabase db(n, data);
    const fs::path seed = data / "seed.json";
    write_file(seed, Json{{"users", {{{"phone", kPhone}, {"name", "张三"}}}},
                          {"devices", {{{"phone", kPhone}, {"device_id", kDevice}}}}}
                         .dump());
    std::vector<std::string> args = {"serve",
                                     "--migrate",
                                     "--port",
                                     "0",
                                     "--cert-dir",
                                     certs.string(),
                                     "--seed",
                                     seed.string(),
                                     "--rate-limit-per-address",
                                     "0",
                                     "--rate-limit-per-device",
                                     "0"};
    args.insert(args.end(), db.args.begin(), db.args.end());
    cloud = std::make_unique<test::StandinProcess>(test::server_program(), args);
    insert_records(db, n);
    ark = std::make_unique<test::StandinProcess>(
        test::standin_program("ark_standin"),
        std::vector<std::string>{"--port", "0", "--cert-dir", certs.string(), "--api-key",
                                 kArkKey});
    test::set_env("WEXMOOR_CA_BUNDLE", (certs / "ca.pem").string());
    test::set_time_zone("UTC-8");

    engine = std::make_unique<test::EngineOnCloud>(
        test::cloud_client_on_folder(cloud->url(), home.path() / "data", kPhone, kDevice,
                                     {"4d:5e:01", "host-bench", "Linux"}),
        test::client_paths(home.path() / "data", home.path().string() + "/data-legacy"),
        parts.launcher, ark->url());
    api = &engine->cloud();
    // The views need nothing of the engine but its presence; stopped now, its last upload
    // is not left to the end of the process, when the TLS library is gone.
    engine->app().shutdown();
    DesktopApiOptions options;
    options.platform = PlatformKind::other;
    options.home = home.path();
    web = std::make_unique<DesktopWebApi>(engine->app(), *api, parts.updates, parts.startup,
                                          parts.launcher, options);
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
    ReportJobContext ctx{*api, config, SystemClock::instance(), [] { return std::string(); },
                         [] { return Json::object(); }};
    ReportTask task =
        new_report_task("2025-03-01", "2025-03-31", "monthly", kDevice, SystemClock::instance());
    generate_report_task(task, {}, kArkKey, ctx);
    return task;
  }

  test::TempDir home;
  std::unique_ptr<test::StandinProcess> cloud;
  std::unique_ptr<test::StandinProcess> ark;
  test::DesktopParts parts{home.path()};
  std::unique_ptr<test::EngineOnCloud> engine;
  CloudAPI* api = nullptr;
  std::unique_ptr<DesktopWebApi> web;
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
