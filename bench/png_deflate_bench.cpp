// The compression step of the PNG writer alone: each corpus screenshot is
// filtered as glim's writer filters it, then the filtered rows are compressed
// into one zlib-format stream by zlib at level 6 (libpng's default) and by
// libdeflate at every level. "bytes" is the stream's size, "vs_zlib6" that size
// over zlib 6's. The writer's level is the fastest one whose streams are no
// larger than zlib 6's on every image.
//
//   build/bench/png_deflate_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/support/corpus.h"
#include "core/byte_buffer.h"
#include "core/pixel_rows.h"
#include "output/png_chunks.h"
#include "output/png_row_filter.h"

namespace glim {
namespace {

// What the IDAT compresses: a filter type byte and a filtered row per row.
ByteBuffer FilteredRows(const CaptureBitmap& image) {
  const PngLayout layout = PngLayoutOf(image);
  ByteBuffer out;
  out.reserve((layout.row_size + 1) * static_cast<size_t>(image.Height()));
  PngRowFilter filter(layout.row_size, layout.filter_offset, kDefaultPngRowFilters);
  for (int y = 0; y < image.Height(); ++y) {
    RowToRgb(image, y, filter.RawRow());
    const uint8_t* row = filter.FilterRow();
    out.insert(out.end(), row, row + layout.row_size + 1);
  }
  return out;
}

const ByteBuffer& Filtered(const std::string& name) {
  static std::map<std::string, ByteBuffer> rows;
  auto it = rows.find(name);
  if (it == rows.end()) it = rows.emplace(name, FilteredRows(LoadCorpusImage(name))).first;
  return it->second;
}

size_t Zlib6Size(const ByteBuffer& in) {
  static std::map<const ByteBuffer*, size_t> sizes;
  auto it = sizes.find(&in);
  if (it != sizes.end()) return it->second;
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  ByteBuffer out(size);
  if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 6) != Z_OK) {
    throw std::runtime_error("zlib failed");
  }
  return sizes[&in] = size;
}

void Report(benchmark::State& state, const ByteBuffer& in, size_t bytes) {
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["vs_zlib6"] = static_cast<double>(bytes) / static_cast<double>(Zlib6Size(in));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// One compress2 call: the whole stream, zlib's default window and memory level.
void Zlib6(benchmark::State& state, const std::string& name) {
  const ByteBuffer& in = Filtered(name);
  ByteBuffer out(compressBound(static_cast<uLong>(in.size())));
  uLongf size = 0;
  for (auto _ : state) {
    size = static_cast<uLongf>(out.size());
    if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 6) != Z_OK) {
      state.SkipWithError("zlib failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, in, size);
}

// The compressor is allocated in the loop, as the writer does once per image.
void Libdeflate(benchmark::State& state, const std::string& name) {
  const ByteBuffer& in = Filtered(name);
  const int level = static_cast<int>(state.range(0));
  size_t size = 0;
  ByteBuffer out;
  for (auto _ : state) {
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(level), libdeflate_free_compressor);
    if (!compressor) {
      state.SkipWithError("no compressor");
      return;
    }
    out.resize(libdeflate_zlib_compress_bound(compressor.get(), in.size()));
    size = libdeflate_zlib_compress(compressor.get(), in.data(), in.size(), out.data(), out.size());
    if (size == 0) {
      state.SkipWithError("libdeflate failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, in, size);
}

}  // namespace
}  // namespace glim

int main(int argc, char** argv) {
  for (const std::string& name : glim::CorpusNames()) {
    const std::string image = name.substr(0, name.rfind('.'));
    benchmark::RegisterBenchmark(("zlib6/" + image).c_str(), glim::Zlib6, name)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("libdeflate/" + image).c_str(), glim::Libdeflate, name)
        ->DenseRange(1, 12)
        ->ArgName("level")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
