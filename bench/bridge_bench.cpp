// The page-to-program bridge of the real window: round trips of a cheap operation as
// the page sees them (median and p99 of batches of ten), and 200 calls in flight at once, each of
// which must come back to its own caller. Needs an X display (scripts/with-display) and the window
// module of this build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "backend/platform/loadable_module.h"
#include "backend/platform/window_toolkit.h"
#include "core/text.h"
#include "core/worker_pool.h"

namespace {

constexpr int kRoundTrips = 2000;
constexpr int kConcurrent = 200;

// Times every call with performance.now(), then reports through the bridge itself.
constexpr const char* kPage = R"(<!doctype html><meta charset="utf-8"><script>
(async () => {
  const api = window.desktopApi;
  for (let i = 0; i < 50; i++) await api.get_app_version();
  // The page's clock ticks in whole milliseconds: time batches of ten calls.
  const samples = [];
  for (let i = 0; i < %ROUNDS% / 10; i++) {
    const t0 = performance.now();
    for (let j = 0; j < 10; j++) await api.get_app_version();
    samples.push((performance.now() - t0) / 10);
  }
  const t0 = performance.now();
  const answers = await Promise.all(
      Array.from({length: %CONCURRENT%}, (_, i) => api.echo(i).catch(() => -1)));
  const concurrent_ms = performance.now() - t0;
  const lost = answers.filter((value, i) => value !== i).length;
  await api.report({samples, concurrent_ms, lost});
})();
</script>)";

struct BridgeFigures {
  std::vector<double> samples_ms;
  double concurrent_ms = 0;
  long long lost = -1;
  std::string error;
};

std::string replace(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

BridgeFigures measure() {
  BridgeFigures figures;
  qa::LoadableModule module(std::filesystem::path(QA_BINARY_DIR) / "src" /
                            qa::module_file_name(qa::WINDOW_MODULE_NAME));
  auto* factory = module.function<qa::WindowToolkitFactory>(qa::WINDOW_MODULE_FACTORY);
  if (factory == nullptr) {
    figures.error = "window module: " + module.error();
    return figures;
  }
  std::unique_ptr<qa::WindowToolkit> toolkit(factory(qa::WINDOW_MODULE_ABI, &figures.error));
  if (!toolkit) return figures;

  qa::WorkerPool calls("bridge", 8);
  const std::string page = replace(replace(kPage, "%ROUNDS%", std::to_string(kRoundTrips)),
                                   "%CONCURRENT%", std::to_string(kConcurrent));
  qa::MainWindowOptions options;
  options.title = "bridge bench";
  options.url = qa::concat({qa::WindowToolkit::APP_SCHEME, "://app/index.html"});
  options.width = 800;
  options.height = 500;
  options.bridge_origin = qa::concat({qa::WindowToolkit::APP_SCHEME, "://app"});
  options.bridge_token = "bench-token";
  options.bridge_script = [](const std::vector<std::string>& names) {
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "'" : ",'") + n + "'";
    return "(function(){const c=window.webkit.messageHandlers.qaBridge;const api={};"
           "for(const n of [" +
           list +
           "]){api[n]=(...args)=>c.postMessage({token:'bench-token',op:n,args}).then((t)=>{"
           "const a=JSON.parse(t);if(a.ok)return a.result;throw new Error(a.error);});}"
           "window.desktopApi=api;})();";
  };
  options.serve = [&page](const std::string&) {
    return qa::SitePage{200, "text/html; charset=utf-8", page};
  };
  options.run_call = [&calls](std::function<void()> call) { calls.submit(std::move(call)); };

  std::unique_ptr<qa::Window> window = toolkit->create_window(std::move(options));
  window->expose("get_app_version", [](const qa::Json&) {
    return qa::BridgeAnswer{true, {{"success", true}, {"version", "1.2.1"}}, {}};
  });
  window->expose("echo", [](const qa::Json& args) {
    return qa::BridgeAnswer{true, args.at(0), {}};
  });
  qa::WindowToolkit* loop = toolkit.get();
  window->expose("report", [&figures, loop](const qa::Json& args) {
    const qa::Json& r = args.at(0);
    figures.samples_ms = r.at("samples").get<std::vector<double>>();
    figures.concurrent_ms = r.at("concurrent_ms").get<double>();
    figures.lost = r.at("lost").get<long long>();
    loop->quit();
    return qa::BridgeAnswer{true, nullptr, {}};
  });
  toolkit->run();
  calls.shutdown();
  calls.join();
  window.reset();
  return figures;
}

const BridgeFigures& figures() {
  static const BridgeFigures measured = measure();
  return measured;
}

void BM_BridgeRoundTrip(benchmark::State& state) {
  const BridgeFigures& f = figures();
  if (f.samples_ms.empty()) {
    state.SkipWithError(f.error.empty() ? "no samples" : f.error.c_str());
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) state.SetIterationTime(f.samples_ms[i++ % f.samples_ms.size()] / 1000.0);
  std::vector<double> sorted = f.samples_ms;
  std::sort(sorted.begin(), sorted.end());
  state.counters["median_ms"] = sorted[sorted.size() / 2];
  state.counters["p99_ms"] = sorted[sorted.size() * 99 / 100];
  state.counters["concurrent_200_ms"] = f.concurrent_ms;
  state.counters["lost"] = static_cast<double>(f.lost);
}
BENCHMARK(BM_BridgeRoundTrip)
    ->UseManualTime()
    ->Iterations(kRoundTrips / 10)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
