// The image request of a three-monitor tick: data URLs of three screen PNGs, the body
// built once and serialised for the transfer.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "backend/capture/ark_client.h"
#include "backend/capture/captured_monitor_image.h"
#include "backend/capture/png.h"
#include "bench_screens.h"
#include "core/files.h"

namespace {

std::vector<qa::CapturedMonitorImage> three_monitors() {
  const std::filesystem::path dir = qa_bench::bench_screens_dir();
  std::vector<qa::CapturedMonitorImage> images;
  int i = 0;
  for (const char* name :
       {"std_hashmap_1920x1080.png", "spng_docs_1920x1080.png", "rustc_lints_2560x1440.png"}) {
    auto bytes = qa::read_file(dir / name);
    if (!bytes) break;
    const qa::RawImage img = qa::decode_png(*bytes, 3);
    images.push_back(
        {{i, qa::display_name_for(i), img.width, img.height, i == 0, ""}, qa::encode_png(img)});
    ++i;
  }
  return images;
}

void BM_three_monitor_request_body(benchmark::State& state) {
  static const auto images = three_monitors();
  if (images.size() != 3) {
    state.SkipWithError("bench screens missing");
    return;
  }
  std::size_t size = 0;
  for (auto _ : state) {
    std::vector<std::string> urls;
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < images.size(); ++i) {
      urls.push_back(qa::png_to_data_url(images[i].png_bytes));
      labels.push_back(images[i].llm_label(static_cast<int>(i + 1), 3));
    }
    const qa::Json body =
        qa::build_request_body(std::move(urls), "prompt", "doubao-seed-2-0-mini-260215", labels);
    const std::string wire = qa::dump_compact(body);
    size = wire.size();
    benchmark::DoNotOptimize(wire);
  }
  state.counters["body_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_three_monitor_request_body)->Unit(benchmark::kMillisecond);

}  // namespace
