// The cloud service under load, on SQLite and (when QA_TEST_POSTGRES names a database)
// PostgreSQL:
//  - Load/<backend>/<devices>: simulated devices over loopback HTTPS against the real
//    server process. Each device, every 120 s, posts a record; now and then a device
//    status, idle statistics, and a listing of its day. Requests go out on a fixed
//    schedule (open loop), and a request's latency counts from when it was due, so a
//    slow server cannot hide its delay by slowing the load. Every request opens its
//    own connection, as the devices of a company do. QA_BENCH_LOAD_SECONDS sets the
//    length (30 s by default).
//  - TwoServers/postgres: the same load split over two server processes on one
//    database; afterwards every saved record is in the database exactly once.
//  - ListADay/<backend>: a day of one device, and of all of a user's devices, out of a
//    million records, through the service in-process.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/environment.h"
#include "core/files.h"
#include "core/http.h"
#include "core/owned_threads.h"
#include "server/db/migrations.h"
#include "server/db/open_database.h"
#include "server/service/cloud_service.h"
#include "support/environment.h"
#include "support/standin_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono;
using qa::Json;

constexpr int kInterval = 120;  // seconds between a device's records
constexpr auto kTimeout = seconds(30);

std::string phone_of(int device) { return "139" + std::to_string(10000000 + device / 2); }
std::string device_of(int device) {
  std::string n = std::to_string(device);
  return std::string(32 - n.size(), '0') + n;
}

std::string postgres_url() { return qa::environment_text("QA_TEST_POSTGRES").value_or(""); }

// A fresh database for one run: a file, or a schema of its own.
struct BenchDatabase {
  explicit BenchDatabase(const std::string& backend) {
    if (backend == "sqlite") {
      options = {"--db", (dir.path() / "bench.db").string()};
      return;
    }
    schema = "bench_" + std::to_string(steady_clock::now().time_since_epoch().count());
    auto admin = qa::server::open_database(postgres_url(), "", 1);
    admin->with_connection(
        [&](qa::server::Connection& c) { c.exec_script("CREATE SCHEMA " + schema); });
    url = postgres_url() + " options='-csearch_path=" + schema + "'";
    options = {"--database-url", url};
  }
  ~BenchDatabase() {
    if (schema.empty()) return;
    auto admin = qa::server::open_database(postgres_url(), "", 1);
    admin->with_connection(
        [&](qa::server::Connection& c) { c.exec_script("DROP SCHEMA " + schema + " CASCADE"); });
  }
  std::unique_ptr<qa::server::Database> open() const {
    return qa::server::open_database(url, options[0] == "--db" ? options[1] : "", 8);
  }
  qa::test::TempDir dir;
  std::vector<std::string> options;
  std::string url, schema;
};

struct Server {
  Server(const BenchDatabase& db, const std::string& certs, const std::string& seed) {
    std::vector<std::string> args = {"serve",
                                     "--migrate",
                                     "--port",
                                     "0",
                                     "--cert-dir",
                                     certs,
                                     "--log-requests",
                                     "false",
                                     "--rate-limit-per-address",
                                     "0"};
    if (!seed.empty()) args.insert(args.end(), {"--seed", seed});
    args.insert(args.end(), db.options.begin(), db.options.end());
    process = std::make_unique<qa::test::StandinProcess>(qa::test::server_program(), args);
  }
  std::unique_ptr<qa::test::StandinProcess> process;
};

std::string seed_file(const qa::test::TempDir& dir, int devices) {
  Json users = Json::array(), list = Json::array();
  for (int d = 0; d < devices; ++d) {
    if (d % 2 == 0)
      users.push_back({{"phone", phone_of(d)}, {"name", "员工"}, {"position", "工程师"}});
    list.push_back({{"phone", phone_of(d)}, {"device_id", device_of(d)}, {"device_name", "电脑"}});
  }
  auto path = dir.path() / "seed.json";
  qa::write_file(path, qa::dump_compact({{"users", users},
                                         {"devices", list},
                                         {"global_settings", {{"interval_sec", kInterval}}}}));
  return path.string();
}

struct Outcome {
  std::vector<double> latencies_ms;
  long long errors = 0, records_saved = 0;
};

// The i-th request of the run, from device d at its n-th turn: mostly a record; every
// 20th a listing of the day, every 15th a device status, every 30th idle statistics.
qa::HttpResponse one_request(const std::string& base, long long i, int d, long long turn,
                             long long& saved) {
  qa::HttpSession session;  // a connection of its own, like a device
  const std::string phone = phone_of(d), device = device_of(d);
  const std::string day = "2026-12-21";
  if (i % 20 == 19)
    return session.get(base + "/get_logs.php",
                       {{"start_date", day},
                        {"end_date", day},
                        {"limit", "100"},
                        {"page", "1"},
                        {"user_phone", phone},
                        {"device_id", device}},
                       kTimeout);
  if (i % 15 == 14)
    return session.post_json(base + "/report_device_status.php",
                             qa::dump_compact({{"phone", phone},
                                               {"device_id", device},
                                               {"client_version", "1.2.1"},
                                               {"local_config", {{"interval_sec", kInterval}}}}),
                             kTimeout);
  if (i % 30 == 29)
    return session.post_json(base + "/save_idle_stats.php",
                             qa::dump_compact({{"user_phone", phone},
                                               {"device_id", device},
                                               {"work_date", day},
                                               {"total_idle_seconds", 600},
                                               {"idle_session_count", 2},
                                               {"sessions_json", Json::array()}}),
                             kTimeout);
  char at[64];
  // Two minutes apart per device, as its records are.
  long long minutes = turn * 2;
  std::snprintf(at, sizeof at, "%sT%02lld:%02lld:%02d.000+08:00", day.c_str(), (minutes / 60) % 24,
                minutes % 60, d % 60);
  auto r = session.post_json(
      base + "/save_log.php",
      qa::dump_compact(
          {{"recorded_at", std::string(at)},
           {"prompt", "请根据截图简要描述用户当前正在做什么。"},
           {"model", "doubao-seed-2-0-mini-260215"},
           {"api_http_status", 200},
           {"analysis", "用户正在编辑代码并查看终端中的测试结果。"},
           {"api_error", nullptr},
           {"raw_response", {{"usage", {{"input_tokens", 1200}, {"output_tokens", 40}}}}},
           {"user_phone", phone},
           {"device_id", device}}),
      kTimeout);
  if (r.status == 200 && r.body.find("\"success\":true") != std::string::npos) ++saved;
  return r;
}

// Runs the schedule of `devices` devices for `length` against the bases in turn.
Outcome run_load(const std::vector<std::string>& bases, int devices, seconds length) {
  const double per_second = static_cast<double>(devices) / kInterval;
  const long long total = static_cast<long long>(per_second * static_cast<double>(length.count()));
  const auto start = steady_clock::now() + milliseconds(200);
  std::atomic<long long> next{0};
  std::mutex mu;
  Outcome out;
  qa::OwnedThreads workers;
  const int threads = std::clamp(static_cast<int>(per_second / 2) + 8, 8, 128);
  for (int t = 0; t < threads; ++t)
    workers.start("load-" + std::to_string(t), [&] {
      std::vector<double> mine;
      long long errors = 0, saved = 0;
      for (long long i; (i = next++) < total;) {
        auto due = start + duration_cast<steady_clock::duration>(
                               duration<double>(static_cast<double>(i) / per_second));
        std::this_thread::sleep_until(due);
        int d = static_cast<int>(i % devices);
        auto r = one_request(bases[static_cast<std::size_t>(i) % bases.size()], i, d, i / devices,
                             saved);
        if (r.status != 200) ++errors;
        mine.push_back(duration<double, std::milli>(steady_clock::now() - due).count());
      }
      std::lock_guard lock(mu);
      out.latencies_ms.insert(out.latencies_ms.end(), mine.begin(), mine.end());
      out.errors += errors;
      out.records_saved += saved;
    });
  workers.join_all();
  std::sort(out.latencies_ms.begin(), out.latencies_ms.end());
  return out;
}

double quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1,
                         static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
}

seconds load_length() {
  auto text = qa::environment_text("QA_BENCH_LOAD_SECONDS");
  return seconds(text ? std::max(5, std::atoi(text->c_str())) : 30);
}

void report(benchmark::State& state, const Outcome& o, double seconds_run) {
  state.SetIterationTime(seconds_run);
  state.counters["requests"] = static_cast<double>(o.latencies_ms.size());
  state.counters["req_per_s"] = static_cast<double>(o.latencies_ms.size()) / seconds_run;
  state.counters["errors"] = static_cast<double>(o.errors);
  state.counters["p50_ms"] = quantile(o.latencies_ms, 0.50);
  state.counters["p99_ms"] = quantile(o.latencies_ms, 0.99);
  state.counters["max_ms"] = o.latencies_ms.empty() ? 0 : o.latencies_ms.back();
}

bool have(benchmark::State& state, const std::string& backend) {
  if (backend == "postgres" && postgres_url().empty()) {
    state.SkipWithError("QA_TEST_POSTGRES is not set (scripts/with-postgres sets it)");
    return false;
  }
  return true;
}

void load(benchmark::State& state, const std::string& backend, int servers) {
  if (!have(state, backend)) return;
  const int devices = static_cast<int>(state.range(0));
  BenchDatabase db(backend);
  auto certs = (db.dir.path() / "certs").string();
  auto seed = seed_file(db.dir, devices);
  std::vector<std::unique_ptr<Server>> running;
  for (int s = 0; s < servers; ++s)
    running.push_back(std::make_unique<Server>(db, certs, s ? "" : seed));
  qa::test::set_env("WEXMOOR_CA_BUNDLE", certs + "/ca.pem");
  std::vector<std::string> bases;
  for (auto& s : running) bases.push_back(s->process->url());
  for (auto _ : state) {
    auto began = steady_clock::now();
    Outcome o = run_load(bases, devices, load_length());
    report(state, o, duration<double>(steady_clock::now() - began).count());
    if (servers > 1) {
      long long stored = 0, distinct = 0;
      db.open()->transact(qa::server::Access::read, [&](qa::server::Connection& c) {
        auto r =
            c.query("SELECT COUNT(*), COUNT(DISTINCT device_id || recorded_at) FROM activity_logs");
        stored = qa::server::int_of(r[0][0]);
        distinct = qa::server::int_of(r[0][1]);
      });
      state.counters["lost"] = static_cast<double>(o.records_saved - stored);
      state.counters["duplicated"] = static_cast<double>(stored - distinct);
    }
  }
}

// A million records: 1000 devices of 500 users, 250 a day over four days.
void fill_million(qa::server::Database& db) {
  const bool pg = db.dialect() == qa::server::Dialect::postgres;
  const std::string numbers = pg ? "SELECT generate_series(0, 999999) AS i"
                                 : "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM "
                                   "n WHERE i < 999999) SELECT i FROM n";
  const std::string text = pg ? "::TEXT" : "";
  const std::string cat = " || ";
  const std::string device = pg ? "lpad((i % 1000)::TEXT, 32, '0')" : "printf('%032d', i % 1000)";
  const std::string phone = "'139' || (10000000 + (i % 1000) / 2)" + text;
  const std::string day = pg ? "'2026-12-' || lpad((18 + (i / 1000) % 4)::TEXT, 2, '0')"
                             : "printf('2026-12-%02d', 18 + (i / 1000) % 4)";
  db.transact(qa::server::Access::write, [&](qa::server::Connection& c) {
    c.run("INSERT INTO users(phone, name, position, created_at) SELECT DISTINCT " + phone +
              ", '员工', '工程师', 'x' FROM (" + numbers + ") s WHERE i < 1000",
          {});
    c.run("INSERT INTO devices(phone, device_id, bound_at) SELECT " + phone + ", " + device +
              ", 'x' FROM (" + numbers + ") s WHERE i < 1000",
          {});
    c.run(
        "INSERT INTO activity_logs(user_phone, device_id, recorded_at, log_date, log_hour, "
        "has_usage, input_tokens, output_tokens, total_tokens, record, saved_at) SELECT " +
            phone + ", " + device + ", " + day + cat + "'T10:00:00.' || (i % 1000)" + text + ", " +
            day +
            ", 10, 1, 1200, 40, 1240, "
            "'{\"analysis\": \"用户正在编辑代码并查看终端中的测试结果。\", \"n\": ' || i" +
            text + " || '}', 'x' FROM (" + numbers + ") s",
        {});
  });
  if (!pg) return;
  db.with_connection([](qa::server::Connection& c) { c.exec_script("ANALYZE"); });
}

void list_a_day(benchmark::State& state, const std::string& backend, bool one_device) {
  if (!have(state, backend)) return;
  BenchDatabase bench(backend);
  auto db = bench.open();
  qa::server::migrate(*db);
  fill_million(*db);
  qa::server::RateLimiter none(qa::SystemClock::instance(), 0);
  qa::server::CloudService service(*db, {}, "https://bench/api", none, none);
  qa::server::CallRequest r{"GET", "/get_logs.php", {}, "", "127.0.0.1"};
  r.query = {{"start_date", "2026-12-20"},
             {"end_date", "2026-12-20"},
             {"limit", "100"},
             {"page", "1"},
             {"user_phone", phone_of(4)}};
  if (one_device) r.query.emplace_back("device_id", device_of(4));
  for (auto _ : state) {
    auto reply = service.handle(r);
    if (reply.status != 200 || reply.body.find("\"success\":true") == std::string::npos)
      state.SkipWithError(reply.body.c_str());
    benchmark::DoNotOptimize(reply.body.data());
  }
}

}  // namespace

BENCHMARK_CAPTURE(list_a_day, sqlite_device, std::string("sqlite"), true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(list_a_day, sqlite_user, std::string("sqlite"), false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(list_a_day, postgres_device, std::string("postgres"), true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(list_a_day, postgres_user, std::string("postgres"), false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, sqlite, std::string("sqlite"), 1)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(load, postgres, std::string("postgres"), 1)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(load, postgres_two_servers, std::string("postgres"), 2)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
