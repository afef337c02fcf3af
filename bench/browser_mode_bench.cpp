// Browser mode over real loopback: a cheap call's round trip from a plain client (HTTP on
// a kept-alive connection, and the WebSocket), the built front end's main script served,
// and, from headless Chromium on a copy of the built front end, the page's DOM ready, the
// main script's load and a call's round trip through window.desktopApi (the WebSocket)
// and through fetch (the HTTP fallback), and the program's CPU while the page sits idle.
// Needs webui/dist (npm run build) and /usr/bin/chromium (or CHROMIUM) for the latter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <regex>

#include "app/browser_mode.h"
#include "core/environment.h"
#include "core/event.h"
#include "core/files.h"
#include "core/text.h"
#include "support/child_process.h"
#include "support/loopback_client.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr int kCalls = 1000;
constexpr milliseconds kWait{10'000};

qa::Json app_version() { return qa::Json{{"success", true}, {"version", "1.2.1"}}; }

void add_percentiles(benchmark::State& state, std::vector<double> ms, const std::string& name) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters[name + "median_ms"] = ms[ms.size() / 2];
  state.counters[name + "p99_ms"] = ms[ms.size() * 99 / 100];
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A server on a free port with get_app_version, serving site; the secret of one page.
struct Served {
  explicit Served(const fs::path& site) {
    dispatcher.add(
        {"get_app_version", {}, [](const std::vector<qa::Json>&) { return app_version(); }});
    // The first report gets the address to load again; the second ends the run.
    dispatcher.add({"report", {{"figures", std::nullopt}}, [this](const std::vector<qa::Json>& a) {
                      std::lock_guard lock(mu);
                      report.update(a[0]);
                      if (!a[0].contains("again")) return qa::Json(server->new_launch_address());
                      reported.set();
                      return qa::Json(nullptr);
                    }});
    server = std::make_unique<qa::BrowserServer>(*qa::open_site_root(site), dispatcher, clock);
    server->bind(0);
    server->start();
  }
  std::string open_page() {
    const std::string address = server->new_launch_address();
    qa::test::LoopbackClient client(server->port());
    const auto page = client.request("GET", address.substr(address.find("/?")), {}, "", kWait);
    const std::string mark = "name=\"qa-session\" content=\"";
    const std::size_t at = page ? page->body.find(mark) : std::string::npos;
    return at == std::string::npos ? "" : page->body.substr(at + mark.size(), 64);
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(server->port()); }

  qa::SystemClock clock;
  qa::ApiDispatcher dispatcher;
  std::unique_ptr<qa::BrowserServer> server;
  std::mutex mu;
  qa::Json report = qa::Json::object();
  qa::Event reported;
};

fs::path webui_dist() { return fs::path(QA_SOURCE_DIR) / "webui" / "dist"; }

// The main script that index.html loads: the one that the page cannot show without.
std::string main_script(const fs::path& dist) {
  const std::string html = qa::read_file(dist / "index.html").value_or("");
  std::smatch m;
  if (!std::regex_search(html, m, std::regex(R"(src="\.?(/assets/[^"]+\.js)\")"))) return "";
  return m[1];
}

struct Site {
  qa::test::TempDir dir;
  fs::path path() const { return dir.path() / "site"; }
};

// A folder with a tiny page, for the plain client.
std::unique_ptr<Site> tiny_site() {
  auto site = std::make_unique<Site>();
  fs::create_directories(site->path());
  qa::write_file(site->path() / "index.html", "<!doctype html><head></head><body></body>");
  return site;
}

void BM_HttpCallRoundTrip(benchmark::State& state) {
  auto site = tiny_site();
  Served s(site->path());
  const std::string secret = s.open_page();
  qa::test::LoopbackClient client(s.server->port());
  const std::vector<std::pair<std::string, std::string>> headers = {
      {std::string(qa::kSessionHeader), secret}};
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = client.request("POST", "/api/call/get_app_version", headers, "[]", kWait);
    if (!r || r->status != 200) {
      state.SkipWithError("call failed");
      return;
    }
    ms.push_back(ms_since(t0));
  }
  add_percentiles(state, ms, "");
}
BENCHMARK(BM_HttpCallRoundTrip)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_WebSocketCallRoundTrip(benchmark::State& state) {
  auto site = tiny_site();
  Served s(site->path());
  const std::string secret = s.open_page();
  qa::test::LoopbackClient ws(s.server->port());
  const auto up = ws.open_websocket("/api/ws", s.origin(), kWait);
  ws.send_text(qa::Json{{"session", secret}}.dump());
  if (!up || up->status != 101 || !ws.read_message(kWait)) {
    state.SkipWithError("no WebSocket");
    return;
  }
  std::vector<double> ms;
  int id = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    ws.send_text(qa::concat({R"({"id":)", std::to_string(++id), R"(,"op":"get_app_version"})"}));
    if (!ws.read_message(kWait)) {
      state.SkipWithError("call failed");
      return;
    }
    ms.push_back(ms_since(t0));
  }
  add_percentiles(state, ms, "");
}
BENCHMARK(BM_WebSocketCallRoundTrip)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_MainScriptServed(benchmark::State& state) {
  const std::string script = main_script(webui_dist());
  if (script.empty()) {
    state.SkipWithError("no webui/dist: npm run build first");
    return;
  }
  Served s(webui_dist());
  qa::test::LoopbackClient client(s.server->port());
  std::vector<double> ms;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto r =
        client.request("GET", script, {{"Accept-Encoding", "gzip, deflate, br"}}, "", kWait);
    if (!r || r->status != 200) {
      state.SkipWithError("not served");
      return;
    }
    ms.push_back(ms_since(t0));
    bytes = r->body.size();
  }
  add_percentiles(state, ms, "");
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MainScriptServed)->Iterations(200)->Unit(benchmark::kMicrosecond);

// Times everything in the page, then reports through the bridge itself; stays idle
// afterwards so that the program's CPU can be read.
constexpr const char* kPageScript = R"JS(
const MAIN = '%MAIN%';
const ROUNDS = %ROUNDS%;
(async () => {
  if (document.readyState !== 'complete') await new Promise((r) => addEventListener('load', r));
  const api = window.desktopApi;
  const nav = performance.getEntriesByType('navigation')[0];
  const main = performance.getEntriesByType('resource').find((e) => e.name.endsWith(MAIN));
  const load = {
    dom_ready_ms: nav.domContentLoadedEventEnd - nav.startTime,
    main_script_ms: main ? main.responseEnd - main.requestStart : -1,
  };
  // The second load, from a fresh address in the same tab, as a reopened window has it.
  if (sessionStorage.getItem('qa_bench_again')) return api.report({ again: load });
  // The first calls go over HTTP while the socket shows the secret.
  for (let i = 0; i < 50; i++) await api.get_app_version();
  const socket = [];
  for (let i = 0; i < ROUNDS; i++) {
    const t0 = performance.now();
    await api.get_app_version();
    socket.push(performance.now() - t0);
  }
  const secret = sessionStorage.getItem('qa_session');
  const http = [];
  for (let i = 0; i < ROUNDS; i++) {
    const t0 = performance.now();
    const r = await fetch('/api/call/get_app_version', { method: 'POST', headers: { 'X-Qa-Session': secret }, body: '[]' });
    await r.text();
    http.push(performance.now() - t0);
  }
  const next = await api.report({ first: load, socket, http });
  sessionStorage.setItem('qa_bench_again', '1');
  location.href = next;
})();
)JS";

struct ChromiumFigures {
  qa::Json report;
  double idle_cpu_ms_per_s = -1;
  std::string error;
};

ChromiumFigures measure_in_chromium() {
  ChromiumFigures f;
  const fs::path dist = webui_dist();
  const std::string main = main_script(dist);
  if (main.empty()) {
    f.error = "no webui/dist: npm run build first";
    return f;
  }
  qa::test::TempDir dir;
  const fs::path site = dir.path() / "site";
  fs::copy(dist, site, fs::copy_options::recursive);
  std::string html = qa::read_file(site / "index.html").value_or("");
  html = qa::replace_all(html, "</head>",
                         "<script type=\"module\" src=\"/assets/qa-bench.js\"></script></head>");
  qa::write_file(site / "index.html", html);
  qa::write_file(site / "assets" / "qa-bench.js",
                 qa::replace_all(qa::replace_all(kPageScript, "%MAIN%", main), "%ROUNDS%",
                                 std::to_string(kCalls)));
  Served s(site);
  const std::string chromium = qa::environment_text("CHROMIUM").value_or("/usr/bin/chromium");
  qa::test::Child child;
  try {
    child = qa::test::start_child(
        chromium,
        {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--log-level=3",
         "--user-data-dir=" + (dir.path() / "profile").string(), s.server->new_launch_address()},
        qa::test::kNoPipe);
  } catch (const std::exception& e) {
    f.error = std::string("no Chromium: ") + e.what();
    return f;
  }
  if (!s.reported.wait_for(std::chrono::seconds(120))) {
    f.error = "the page did not report";
  } else {
    std::lock_guard lock(s.mu);
    f.report = s.report;
  }
  // The page sits idle with its socket open: what does the program spend meanwhile?
  const std::clock_t c0 = std::clock();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  f.idle_cpu_ms_per_s =
      (static_cast<double>(std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC) / (ms_since(t0) / 1000.0);
  qa::test::request_stop(child, SIGTERM);
  if (!qa::test::wait_child(child, milliseconds(10'000))) qa::test::kill_child(child);
  return f;
}

const ChromiumFigures& chromium_figures() {
  static const ChromiumFigures measured = measure_in_chromium();
  return measured;
}

void chromium_samples(benchmark::State& state, const char* key) {
  const ChromiumFigures& f = chromium_figures();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  const std::vector<double> ms = f.report.at(key).get<std::vector<double>>();
  std::size_t i = 0;
  for (auto _ : state) state.SetIterationTime(ms[i++ % ms.size()] / 1000.0);
  add_percentiles(state, ms, "");
  for (const char* load : {"first", "again"}) {
    const qa::Json& l = f.report.at(load);
    state.counters[std::string(load) + "_dom_ready_ms"] = l.value("dom_ready_ms", -1.0);
    state.counters[std::string(load) + "_main_script_ms"] = l.value("main_script_ms", -1.0);
  }
  state.counters["idle_cpu_ms_per_s"] = f.idle_cpu_ms_per_s;
}

void BM_ChromiumCallOverWebSocket(benchmark::State& state) { chromium_samples(state, "socket"); }
BENCHMARK(BM_ChromiumCallOverWebSocket)
    ->UseManualTime()
    ->Iterations(kCalls)
    ->Unit(benchmark::kMicrosecond);

void BM_ChromiumCallOverHttp(benchmark::State& state) { chromium_samples(state, "http"); }
BENCHMARK(BM_ChromiumCallOverHttp)
    ->UseManualTime()
    ->Iterations(kCalls)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
