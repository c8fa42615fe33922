/*
 * Times the invert and grey filters, each working in place on the first corpus screenshot.
 */
#include <benchmark/benchmark.h>

#include "bench/support/corpus.h"
#include "capture/pixel_filters.h"

namespace glim {
namespace {

void BM_Invert(benchmark::State& state) {
  CaptureBitmap image = LoadCorpusImage(CorpusNames()[0]);
  for (auto _ : state) InvertPixels(image);
}
BENCHMARK(BM_Invert)->Unit(benchmark::kMillisecond);

void BM_Grey(benchmark::State& state) {
  const CaptureBitmap source = LoadCorpusImage(CorpusNames()[0]);
  for (auto _ : state) {
    // Each iteration greys a fresh copy, never pixels that are already grey; making the copy is
    // not timed.
    state.PauseTiming();
    CaptureBitmap image = source;
    state.ResumeTiming();
    GreyPixels(image);
  }
}
BENCHMARK(BM_Grey)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glim

BENCHMARK_MAIN();
