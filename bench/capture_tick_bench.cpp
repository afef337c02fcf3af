// One capture tick as the running program does it, on a private Xvfb of the monitor's
// size showing a bench screen: grab, encode, data URL, request body. Beside the time,
// the memory the tick costs: the process's RSS before it (idle), its peak during it
// and what stays after it, in MB (2^20 bytes). The analysis of a capture is measured
// on the heap: what it holds while the request is on its way, against the size of the
// images in it, and its allocations.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "backend/capture/ark_client.h"
#include "backend/capture/png.h"
#include "backend/capture/screen_capture.h"
#include "bench_screens.h"
#include "controllers/web_recorder/analysis_pipeline.h"
#include "core/files.h"
#include "core/timer_queue.h"
#include "core/worker_pool.h"
#include "support/cloud_client_on_folder.h"
#include "support/private_xvfb.h"
// Last: Xlib defines macros (None, Bool...) that clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Every allocation of this program passes here, so that the analysis can be weighed.
namespace heap {
std::atomic<long long> live{0};
std::atomic<long long> peak{0};
std::atomic<long long> allocations{0};
void* take(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  const long long now = live += static_cast<long long>(malloc_usable_size(p));
  for (long long seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
  }
  ++allocations;
  return p;
}
void give(void* p) {
  if (!p) return;
  live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace heap

void* operator new(std::size_t n) { return heap::take(n); }
void* operator new[](std::size_t n) { return heap::take(n); }
void operator delete(void* p) noexcept { heap::give(p); }
void operator delete[](void* p) noexcept { heap::give(p); }
void operator delete(void* p, std::size_t) noexcept { heap::give(p); }
void operator delete[](void* p, std::size_t) noexcept { heap::give(p); }

namespace {

// "VmRSS" or "VmHWM" of this process, in MB.
double status_mb(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  return 0;
}

// Starts the peak (VmHWM) again from the current RSS.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Puts the bench screen on the root window from a child process, so that none of the
// decoding stays in this one's memory. A missing screen leaves the server's own
// background, which is said.
bool show_screen(const std::string& name) {
  const auto path = qa_bench::bench_screens_dir() / name;
  if (!std::filesystem::exists(path)) {
    std::fprintf(stderr, "bench screen missing: %s; the tick grabs an empty screen\n",
                 path.string().c_str());
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const qa::RawImage img = qa::decode_png(*qa::read_file(path), 3);
    Display* d = XOpenDisplay(nullptr);
    if (!d) _exit(1);
    const int w = std::min(img.width, DisplayWidth(d, 0)),
              h = std::min(img.height, DisplayHeight(d, 0));
    XImage* x = XCreateImage(d, DefaultVisual(d, 0), 24, ZPixmap, 0, nullptr, w, h, 32, 0);
    x->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(x->bytes_per_line) * h));
    for (int y = 0; y < h; ++y)
      for (int px = 0; px < w; ++px) {
        const std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + px) * 3];
        XPutPixel(x, px, y, static_cast<unsigned long>(p[0]) << 16 | p[1] << 8 | p[2]);
      }
    GC gc = XCreateGC(d, DefaultRootWindow(d), 0, nullptr);
    XPutImage(d, DefaultRootWindow(d), gc, x, 0, 0, 0, 0, static_cast<unsigned>(w),
              static_cast<unsigned>(h));
    XSync(d, False);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A private Xvfb of that size showing the bench screen; null, and the run skipped,
// without Xvfb.
std::unique_ptr<qa::PrivateXvfb> bench_display(benchmark::State& state, int width, int height,
                                               const std::string& screen) {
  auto server = std::make_unique<qa::PrivateXvfb>(std::to_string(width) + "x" +
                                                  std::to_string(height) + "x24");
  if (!server->running()) {
    state.SkipWithError("Xvfb not available");
    return nullptr;
  }
  show_screen(screen);
  return server;
}

std::size_t one_tick(const qa::ScreenCapture& capture) {
  const auto images = capture.capture_selected_monitor_images(std::nullopt);
  std::vector<std::string> urls, labels;
  for (std::size_t i = 0; i < images.size(); ++i) {
    urls.push_back(qa::png_to_data_url(images[i].png_bytes));
    labels.push_back(images[i].llm_label(static_cast<int>(i + 1), static_cast<int>(images.size())));
  }
  const std::string wire = qa::dump_compact(
      qa::build_request_body(std::move(urls), "prompt", "doubao-seed-2-0-mini-260215", labels));
  return wire.size();
}

// Idle is the RSS before the first tick; peak and after are the largest over the ticks.
void capture_tick(benchmark::State& state, int width, int height, const std::string& screen) {
  const auto server = bench_display(state, width, height, screen);
  if (!server) return;
  const qa::ScreenCapture capture(qa::host_screen_backend());
  // On a worker thread of its own, as in the program: its heap is not the main one.
  qa::WorkerPool worker("capture", 1);
  auto tick = [&] {
    std::promise<std::size_t> result;
    worker.submit([&] { result.set_value(one_tick(capture)); });
    return result.get_future().get();
  };
  const double idle = status_mb("VmRSS");
  double peak = 0, after = 0;
  std::size_t body = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reset_peak();
    state.ResumeTiming();
    body = tick();
    state.PauseTiming();
    peak = std::max(peak, status_mb("VmHWM") - idle);
    after = std::max(after, status_mb("VmRSS") - idle);
    state.ResumeTiming();
  }
  state.counters["idle_rss_MB"] = idle;
  state.counters["peak_above_idle_MB"] = peak;
  state.counters["after_above_idle_MB"] = after;
  state.counters["body_bytes"] = static_cast<double>(body);
}

// The analysis of one capture of the screen: the data URLs, the request to the model
// (answered at once, without a network) and the record, which goes nowhere: nobody is
// logged in. Counted from the moment the capture is handed over: the heap held while
// the request is sent, in copies of its images' Base64, and the peak and allocations
// of the whole analysis.
void analysis(benchmark::State& state, int width, int height, const std::string& screen) {
  const auto server = bench_display(state, width, height, screen);
  if (!server) return;
  const auto folder =
      std::filesystem::temp_directory_path() / ("capture_tick_bench-" + std::to_string(getpid()));
  const qa::Paths paths = qa::test::client_paths(folder, folder.string() + "-legacy");
  std::filesystem::create_directories(paths.DATA_DIR);
  qa::write_file(paths.DEVICE_ID_FILE, "bench-device");
  qa::CloudAPI cloud("https://127.0.0.1:9/api", paths, {std::nullopt, "bench", "Linux"},
                     qa::PlatformKind::other);
  long long base = 0, held_at_post = 0, body = 0;
  qa::ArkClientConfig config;
  config.endpoint = "https://ark.invalid/api/v3/responses";
  config.stored_api_key = [] { return std::string("key"); };
  config.post = [&](const std::string&, const std::string& wire, const std::vector<std::string>&,
                    qa::Timeout) {
    held_at_post = heap::live - base;
    body = static_cast<long long>(wire.size());
    return qa::HttpResponse{200, R"({"output_text":"写代码"})", ""};
  };
  const qa::ArkClient ark(config);
  std::ostringstream console;
  qa::Event stop;
  qa::RecorderTiming timing;
  qa::TimerQueue timers("timers", qa::SystemClock::instance());
  qa::AnalysisPipeline pipeline(
      {stop, qa::SystemClock::instance(), timing, timers, [](const std::string&) {}}, ark, cloud,
      console);
  const qa::ScreenCapture capture(qa::host_screen_backend());
  long long peak = 0, allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    qa::AnalysisJob job{"2025-03-01T09:30:00.000+08:00",
                        capture.capture_selected_monitor_images(std::nullopt),
                        {},
                        "prompt",
                        "doubao-seed-2-0-mini-260215",
                        ""};
    base = heap::live;
    heap::peak = base;
    const long long allocations_before = heap::allocations;
    state.ResumeTiming();
    pipeline.process(std::move(job));
    state.PauseTiming();
    peak = std::max(peak, heap::peak - base);
    allocations = heap::allocations - allocations_before;
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
  // The wire body is almost all Base64 image: what is held beside it counts in its size.
  state.counters["body_bytes"] = static_cast<double>(body);
  state.counters["held_at_post_in_bodies"] =
      body > 0 ? static_cast<double>(held_at_post) / static_cast<double>(body) : 0;
  state.counters["peak_MB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["allocations"] = static_cast<double>(allocations);
}

// The parts of a tick alone, on the same screen and load, for comparing the tick with
// what it must do: the grab, and the encode of the grabbed pixels. Most of the grab's
// time is the X server's, not ours: it writes the frame into a shared segment made for
// this grab, and every page of it is touched for the first time (on both sides). A
// segment kept from tick to tick would save that (a 4K grab went from 46 to 10 ms) at
// the price of 33 MB held between ticks, which the program does not pay.
void tick_part(benchmark::State& state, int width, int height, const std::string& screen,
               bool encode) {
  const auto server = bench_display(state, width, height, screen);
  if (!server) return;
  const auto backend = qa::host_screen_backend();
  qa::RawImage pixels;
  if (encode) {
    qa::PixelFrame frame = backend.main_screen->grab_main_screen();
    pixels = {frame.width(), frame.height(), 3, {}};
    pixels.pixels.resize(static_cast<std::size_t>(frame.width()) * frame.height() * 3);
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) {
        const std::uint8_t* p = frame.row(y) + static_cast<std::size_t>(x) * 4;
        std::uint8_t* q = &pixels.pixels[(static_cast<std::size_t>(y) * frame.width() + x) * 3];
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
      }
  }
  for (auto _ : state) {
    if (encode) {
      benchmark::DoNotOptimize(qa::encode_png(pixels));
    } else {
      qa::PixelFrame frame = backend.main_screen->grab_main_screen();
      benchmark::DoNotOptimize(frame.row(0));
    }
  }
}
void grab(benchmark::State& state, int width, int height, const std::string& screen) {
  tick_part(state, width, height, screen, false);
}
void encode(benchmark::State& state, int width, int height, const std::string& screen) {
  tick_part(state, width, height, screen, true);
}
void eight_runs(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
}

BENCHMARK_CAPTURE(grab, 4k, 3840, 2160, "std_vec_3840x2160.png")->Apply(eight_runs);
BENCHMARK_CAPTURE(encode, 4k, 3840, 2160, "std_vec_3840x2160.png")->Apply(eight_runs);

BENCHMARK_CAPTURE(analysis, 4k, 3840, 2160, "std_vec_3840x2160.png")->Apply(eight_runs);
BENCHMARK_CAPTURE(capture_tick, 1080p, 1920, 1080, "std_hashmap_1920x1080.png")->Apply(eight_runs);
BENCHMARK_CAPTURE(capture_tick, 4k, 3840, 2160, "std_vec_3840x2160.png")->Apply(eight_runs);

}  // namespace
