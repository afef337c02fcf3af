// One capture tick as the running program does it, on a private Xvfb of the monitor's
// size showing a bench screen: grab, encode, data URL, request body. Beside the time,
// the memory the tick costs: the process's RSS before it (idle), its peak during it
// and what stays after it, in MB (2^20 bytes).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "backend/capture/ark_client.h"
#include "backend/capture/png.h"
#include "backend/capture/screen_capture.h"
#include "bench_screens.h"
#include "core/files.h"
// Last: Xlib defines macros (None, Bool...) that clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

class Xvfb {
 public:
  Xvfb(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 3);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number_ += c;
    close(fds[0]);
    if (!number_.empty()) setenv("DISPLAY", (":" + number_).c_str(), 1);
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return !number_.empty(); }

 private:
  pid_t pid_ = -1;
  std::string number_;
};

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

void capture_tick(benchmark::State& state, int width, int height, const std::string& screen) {
  const char* saved = std::getenv("DISPLAY");
  const std::string keep = saved ? saved : "";
  {
    Xvfb server(width, height);
    if (!server.running()) {
      state.SkipWithError("Xvfb not available");
      return;
    }
    show_screen(screen);
    const qa::ScreenCapture capture(qa::host_screen_backend());
    one_tick(capture);  // libraries, fonts of the connection, first-use tables
    double idle = 0, peak = 0, after = 0;
    std::size_t body = 0;
    for (auto _ : state) {
      state.PauseTiming();
      const double before = status_mb("VmRSS");
      reset_peak();
      state.ResumeTiming();
      body = one_tick(capture);
      state.PauseTiming();
      idle = before;
      peak = std::max(peak, status_mb("VmHWM") - before);
      after = std::max(after, status_mb("VmRSS") - before);
      state.ResumeTiming();
    }
    state.counters["idle_rss_MB"] = idle;
    state.counters["peak_above_idle_MB"] = peak;
    state.counters["after_above_idle_MB"] = after;
    state.counters["body_bytes"] = static_cast<double>(body);
  }
  if (saved)
    setenv("DISPLAY", keep.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

BENCHMARK_CAPTURE(capture_tick, 1080p, 1920, 1080, "std_hashmap_1920x1080.png")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(8);
BENCHMARK_CAPTURE(capture_tick, 4k, 3840, 2160, "std_vec_3840x2160.png")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(8);

}  // namespace
