// GIF writer: LZW against RLE on the corpus screenshots, and the whole default
// GIF save (WinOptimized palette, Nearest, LZW) as the save dispatch runs it.
//
//   cmake -S . -B build-gif -DGLIM_BENCH=ON && cmake --build build-gif --target gif_bench
//   build-gif/bench/gif_bench
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "bench/support/corpus.h"
#include "gif/color_reduction.h"
#include "gif/gif_image.h"
#include "gif/lzw_encoder.h"
#include "gif/rle_encoder.h"

namespace glim {
namespace {

const CaptureBitmap& Screen(int index) {
  static std::map<int, CaptureBitmap> cache;
  auto it = cache.find(index);
  if (it == cache.end()) it = cache.emplace(index, LoadCorpusImage(CorpusNames().at(index))).first;
  return it->second;
}

// The screen as the default GIF save reduces it.
const IndexedImage& Reduced(int index) {
  static std::map<int, IndexedImage> cache;
  auto it = cache.find(index);
  if (it == cache.end()) {
    it = cache
             .emplace(index, ReduceToIndexed(Screen(index), ColorReductionMethod::WinOptimized,
                                             DitherMethod::Nearest, 8))
             .first;
  }
  return it->second;
}

template <class Encoder>
void BM_Encode(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  const IndexedImage& image = Reduced(index);
  state.SetLabel(CorpusNames().at(index));
  ByteBuffer out;
  for (auto _ : state) {
    out.clear();
    Encoder().EncodeImage(out, 8, image.Width, image.Height, image.Pixels.data(), 256);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  state.counters["pixels/byte"] = static_cast<double>(image.Pixels.size()) / out.size();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(image.Pixels.size()));
}

void BM_EncodeLzw(benchmark::State& state) { BM_Encode<TLZWEncoder>(state); }
void BM_EncodeRle(benchmark::State& state) { BM_Encode<TRLEEncoder>(state); }
BENCHMARK(BM_EncodeLzw)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeRle)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

GifSettings DefaultSettings(GifCompressionMethod compression) {
  GifSettings s;
  s.ColorReduction = ColorReductionMethod::WinOptimized;
  s.Dither = DitherMethod::Nearest;
  s.Compression = compression;
  return s;
}

// Create, Assign, SaveToStream, destroy: the save dispatch's path without the disk.
void BM_DefaultGifSave(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  const CaptureBitmap& screen = Screen(index);
  state.SetLabel(CorpusNames().at(index));
  ByteBuffer out;
  for (auto _ : state) {
    out.clear();
    TGIFImage image(DefaultSettings(GifCompressionMethod::Lzw));
    image.Assign(screen);
    image.SaveToStream(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_DefaultGifSave)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The colour reduction alone, to show what share of the save it takes.
void BM_ReduceWinOptimized(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  const CaptureBitmap& screen = Screen(index);
  for (auto _ : state) {
    IndexedImage reduced =
        ReduceToIndexed(screen, ColorReductionMethod::WinOptimized, DitherMethod::Nearest, 8);
    benchmark::DoNotOptimize(reduced.Pixels.data());
  }
}
BENCHMARK(BM_ReduceWinOptimized)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glim

BENCHMARK_MAIN();
