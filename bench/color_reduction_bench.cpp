// ReduceToIndexed on the 1920x1080 corpus screenshots: every palette with
// Nearest, and every dither method with the default palette (WinOptimized).
//
//   cmake -S . -B build-reduce -DGLIM_BENCH=ON
//   cmake --build build-reduce -j2 --target color_reduction_bench
//   build-reduce/bench/color_reduction_bench

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "bench/support/corpus.h"
#include "core/enums.h"
#include "gif/color_dib.h"
#include "gif/color_quantizer.h"
#include "gif/color_reduction.h"

namespace glim {
namespace {

// Each image is decoded on first use and kept until the process ends. The returned references stay
// good while others are added, because std::map does not move its elements. The index is not
// checked and must be 0 to 3.
const CaptureBitmap& Corpus(int index) {
  static std::map<int, CaptureBitmap> cache;
  auto it = cache.find(index);
  if (it == cache.end()) {
    it = cache.emplace(index, LoadCorpusImage(CorpusNames()[static_cast<size_t>(index)])).first;
  }
  return it->second;
}

// The same number is cast to ColorReductionMethod for the run itself, so this list must follow the
// enum's values, or a label names the wrong palette. The index is not checked: 0 to 8.
const char* MethodName(int m) {
  static const char* kNames[] = {
      "",          "WinSystem", "WinHalftone", "WinGrayscale", "Monochrome",
      "Grayscale", "Netscape",  "Optimized",   "WinOptimized"};
  return kNames[m];
}

// Follows the values of DitherMethod in the same way; the index must be 0 to 6.
const char* DitherName(int d) {
  static const char* kNames[] = {"Nearest",           "FloydSteinberg", "Stucki", "Sierra",
                                 "JarvisJudiceNinke", "StevensonArce",  "Burkes"};
  return kNames[d];
}

// Arguments: image index, method code, dither code.
void BM_ReduceToIndexed(benchmark::State& state) {
  // Fetched before the loop, so that reading and decoding the file is not timed.
  const CaptureBitmap& image = Corpus(static_cast<int>(state.range(0)));
  const auto method = static_cast<ColorReductionMethod>(state.range(1));
  const auto dither = static_cast<DitherMethod>(state.range(2));
  state.SetLabel(CorpusNames()[static_cast<size_t>(state.range(0))] + " " +
                 MethodName(static_cast<int>(state.range(1))) + " " +
                 DitherName(static_cast<int>(state.range(2))));
  for (auto _ : state) {
    IndexedImage result = ReduceToIndexed(image, method, dither, 8);
    benchmark::DoNotOptimize(result.Pixels.data());
  }
  // Items are pixels: 1920 * 1080 = 2,073,600 for each iteration.
  state.SetItemsProcessed(state.iterations() * image.Width() * image.Height());
}

// Four images by eight palettes give 32 runs, all with dither 0, Nearest.
void PalettesWithNearest(benchmark::internal::Benchmark* b) {
  for (int image = 0; image < 4; ++image)
    for (int method = 1; method <= 8; ++method) b->Args({image, method, 0});
}
BENCHMARK(BM_ReduceToIndexed)
    ->Name("BM_Palette")
    ->Apply(PalettesWithNearest)
    ->Unit(benchmark::kMillisecond);

// Four images by six dithers give 24 runs, all with method 8, WinOptimized. Dither 0 is left out
// because BM_Palette already runs that pair.
void DithersWithWinOptimized(benchmark::internal::Benchmark* b) {
  for (int image = 0; image < 4; ++image)
    for (int dither = 1; dither <= 6; ++dither) b->Args({image, 8, dither});
}
BENCHMARK(BM_ReduceToIndexed)
    ->Name("BM_Dither")
    ->Apply(DithersWithWinOptimized)
    ->Unit(benchmark::kMillisecond);

// The octree scan alone (236 colours, as for WinOptimized).
void BM_OctreeScan(benchmark::State& state) {
  const CaptureBitmap& image = Corpus(static_cast<int>(state.range(0)));
  state.SetLabel(CorpusNames()[static_cast<size_t>(state.range(0))]);
  for (auto _ : state) {
    // Built anew in each iteration, so its construction and destruction count in the time along
    // with the scan and the palette.
    TColorQuantizer quantizer(236, 8);
    quantizer.ScanImage(TDIBReader(image));
    benchmark::DoNotOptimize(quantizer.ReadPalette());
  }
}
// Both ends of the range are included: images 0, 1, 2 and 3.
BENCHMARK(BM_OctreeScan)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glim

BENCHMARK_MAIN();
