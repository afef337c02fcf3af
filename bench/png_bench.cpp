// PNG encoding of real screens, as the capture path does it: decode each bench
// screen to RGB, then encode it. bench/compare_png.py sets these figures beside
// Pillow's.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "backend/capture/png.h"
#include "bench_screens.h"
#include "core/files.h"

namespace {

void encode_screen(benchmark::State& state, const qa::RawImage& image) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string png = qa::encode_png(image);
    bytes = png.size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
  state.counters["pixels"] = static_cast<double>(image.width) * image.height;
}

const bool registered = [] {
  for (const auto& f : qa_bench::bench_screen_files()) {
    auto image = std::make_shared<qa::RawImage>(qa::decode_png(*qa::read_file(f), 3));
    benchmark::RegisterBenchmark(("encode_png/" + f.filename().string()).c_str(),
                                 [image](benchmark::State& s) { encode_screen(s, *image); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
