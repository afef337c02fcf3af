// PNG encoding of real screens, as the capture path does it: decode each bench
// screen to RGB, then encode it; and each screen in grey (R = G = B, weighted as
// Pillow's convert("L") does), as a grey document screen. bench/compare_png.py sets
// these figures beside Pillow's.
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

qa::RawImage in_grey(qa::RawImage image) {
  for (std::size_t i = 0; i + 2 < image.pixels.size(); i += 3) {
    std::uint8_t* p = &image.pixels[i];
    const auto v =
        static_cast<std::uint8_t>((p[0] * 19595 + p[1] * 38470 + p[2] * 7471 + 0x8000) >> 16);
    p[0] = p[1] = p[2] = v;
  }
  return image;
}

void add(const std::string& name, std::shared_ptr<const qa::RawImage> image) {
  benchmark::RegisterBenchmark(("encode_png/" + name).c_str(),
                               [image](benchmark::State& s) { encode_screen(s, *image); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

const bool registered = [] {
  for (const auto& f : qa_bench::bench_screen_files()) {
    auto image = std::make_shared<qa::RawImage>(qa::decode_png(*qa::read_file(f), 3));
    add(f.filename().string(), image);
    add("grey_" + f.filename().string(), std::make_shared<qa::RawImage>(in_grey(*image)));
  }
  return true;
}();

}  // namespace
