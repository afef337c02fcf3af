// The program with its window open on the dashboard, idle, against both stand-ins on a
// private Xvfb: the resident size (RSS) and proportional size (PSS) of its whole process
// tree (the program, WebKit's web and network processes) and the tree's CPU, first with
// the window shown, then hidden to the tray. Needs the built front end (scripts/build-webui).
// QA_WINDOW_SETTLE_S sets how long each state is left to settle before it is measured
// (default 60 s); the CPU is taken over the second half of that time. Last, a second start
// shows the window again ("again"), with screenshots of both shown states.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "app/program_root.h"
#include "backend/capture/png.h"
#include "backend/platform/screen.h"
#include "core/files.h"
#include "support/engine_standins.h"
#include "support/private_xvfb.h"
#include "support/process_tree.h"
#include "support/program_process.h"
#include "support/standin_process.h"
#include "support/x_windows.h"

namespace qa {
namespace {

namespace fs = std::filesystem;
using test::process_name;
using test::process_tree;

constexpr const char* kTitle = "OrvessaAI日报助手";

// kB of one field of /proc/PID/smaps_rollup.
double rollup_kb(int pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1));
  return 0;
}

// Clock ticks of CPU (user and system) a process has used.
double cpu_ticks(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks;
}

// Beside the build for people to look at, or where QA_WINDOW_ARTIFACTS says (to compare
// runs side by side).
fs::path artifacts_dir() {
  const char* dir = std::getenv("QA_WINDOW_ARTIFACTS");
  return dir != nullptr ? fs::path(dir) : fs::path(QA_BINARY_DIR) / "bench-artifacts";
}

// What the window showed.
void keep_screenshot(const std::string& name) {
  try {
    const fs::path dir = artifacts_dir();
    fs::create_directories(dir);
    write_file(dir / name, encode_png(host_screen_backend().main_screen->grab_main_screen()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "screenshot: %s\n", e.what());
  }
}

struct TreeFigures {
  double rss_mb = 0, pss_mb = 0, cpu_percent = 0;
  // MB per process name: resident, proportional, and the anonymous part of the resident.
  std::map<std::string, double> rss_by_name, pss_by_name, anon_by_name;
};

// Each process's mappings in full, for finding out what holds the memory.
void keep_smaps(const std::string& phase, int pid) {
  std::error_code ignored;
  const fs::path dir = artifacts_dir();
  fs::create_directories(dir, ignored);
  // Read as a stream: the kernel gives /proc files no size to copy by.
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::ofstream(dir / ("window_memory_" + phase + "_" + process_name(pid) + ".smaps"))
      << in.rdbuf();
}

TreeFigures settle_and_measure(int root, std::chrono::seconds settle, const std::string& phase) {
  std::this_thread::sleep_for(settle / 2);
  // Per process, so that a web process that ends meanwhile takes none off the sum.
  std::map<int, double> before;
  for (int pid : process_tree(root)) before[pid] = cpu_ticks(pid);
  std::this_thread::sleep_for(settle - settle / 2);
  double used = 0;
  for (int pid : process_tree(root)) used += cpu_ticks(pid) - before[pid];
  TreeFigures f;
  f.cpu_percent = used / static_cast<double>(sysconf(_SC_CLK_TCK)) /
                  std::chrono::duration<double>(settle - settle / 2).count() * 100.0;
  for (int pid : process_tree(root)) {
    const double rss = rollup_kb(pid, "Rss") / 1024.0;
    f.rss_mb += rss;
    f.pss_mb += rollup_kb(pid, "Pss") / 1024.0;
    const std::string name = process_name(pid);
    f.rss_by_name[name] += rss;
    f.pss_by_name[name] += rollup_kb(pid, "Pss") / 1024.0;
    f.anon_by_name[name] += rollup_kb(pid, "Anonymous") / 1024.0;
    keep_smaps(phase, pid);
  }
  return f;
}

void window_memory(benchmark::State& state) {
  const fs::path dist = fs::path(QA_SOURCE_DIR) / "webui" / "dist";
  if (!fs::exists(dist / "index.html")) {
    state.SkipWithError("no built front end: run scripts/build-webui");
    return;
  }
  const PrivateXvfb server("1920x1080x24");
  if (!server.running()) {
    state.SkipWithError("Xvfb not available");
    return;
  }
  const char* settle_env = std::getenv("QA_WINDOW_SETTLE_S");
  const std::chrono::seconds settle(settle_env ? std::atoi(settle_env) : 60);

  test::StandinOptions options;
  options.seed = test::bound_device_seed("window-bench-ark-key",
                                         {{"interval_sec", 3600}, {"mouse_idle_cycles", 500}});
  options.ark_api_key = "window-bench-ark-key";
  test::Standins standins(options);
  test::ProgramRoot root;
  fs::create_directories(root.dir.path() / "webui");
  fs::create_directory_symlink(dist, root.dir.path() / "webui" / "dist");
  write_file(root.dir.path() / "user_config.json",
             Json{{"phone", test::kPhone}, {"name", "张三"}}.dump());

  // QA_WINDOW_ENV="NAME=value,NAME=value" adds variables to the program's environment,
  // to measure engine settings.
  auto env = root.env(&standins);
  if (const char* extra = std::getenv("QA_WINDOW_ENV")) {
    std::istringstream list(extra);
    for (std::string item; std::getline(list, item, ',');)
      if (const auto eq = item.find('='); eq != std::string::npos)
        env[item.substr(0, eq)] = item.substr(eq + 1);
  }

  for (auto _ : state) {
    test::ProgramProcess program(test::main_program(), {}, env);
    test::XWindows x;
    unsigned long window = 0;
    for (int i = 0; i < 600 && window == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      window = x.find(kTitle);
    }
    if (window == 0) {
      state.SkipWithError("the window did not open");
      break;
    }
    const TreeFigures shown = settle_and_measure(program.pid(), settle, "shown");
    keep_screenshot("window_memory_shown.png");
    x.request_close(window);
    const TreeFigures hidden = settle_and_measure(program.pid(), settle, "hidden");
    // A second start shows the window again, its page built anew where it was.
    test::ProgramProcess second(test::main_program(), {}, env);
    second.wait(std::chrono::seconds(30));
    const TreeFigures again = settle_and_measure(program.pid(), settle, "again");
    keep_screenshot("window_memory_shown_again.png");
    state.counters["shown_rss_MB"] = shown.rss_mb;
    state.counters["shown_pss_MB"] = shown.pss_mb;
    state.counters["shown_cpu_pct"] = shown.cpu_percent;

    state.counters["hidden_rss_MB"] = hidden.rss_mb;
    state.counters["hidden_pss_MB"] = hidden.pss_mb;
    state.counters["hidden_cpu_pct"] = hidden.cpu_percent;
    state.counters["again_rss_MB"] = again.rss_mb;
    state.counters["again_pss_MB"] = again.pss_mb;
    for (const auto& [phase, figures] : {std::pair{"shown", &shown}, std::pair{"hidden", &hidden}})
      for (const auto& [kind, by_name] : {std::pair{"_rss_MB_", &figures->rss_by_name},
                                          std::pair{"_pss_MB_", &figures->pss_by_name},
                                          std::pair{"_anon_MB_", &figures->anon_by_name}})
        for (const auto& [name, mb] : *by_name)
          state.counters[phase + std::string(kind) + name] = mb;
    program.signal(SIGTERM);
    program.wait(std::chrono::seconds(30));
  }
}

BENCHMARK(window_memory)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace qa
