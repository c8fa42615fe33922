// The four image writers on every corpus screenshot, and libpng writing the
// same pixels (zlib level 6, its default adaptive filtering) beside glim's PNG.
// Each run reports the file size as the counter "bytes".
//
//   build/bench/writers_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/mman.h>

#include <map>
#include <string>

#include "bench/support/corpus.h"
#include "core/pixel_memory.h"
#include "output/bmp_output.h"
#include "output/jpeg_output.h"
#include "output/png_writer.h"
#include "output/tiff_writer.h"

namespace glim {
namespace {

// Each image is decoded once, on first use, and shared by all the writers, which must therefore
// leave it unchanged. References stay good while the map grows, because std::map does not move its
// elements.
const CaptureBitmap& Corpus(const std::string& name) {
  static std::map<std::string, CaptureBitmap> images;
  auto it = images.find(name);
  if (it == images.end()) it = images.emplace(name, LoadCorpusImage(name)).first;
  return it->second;
}

// The rate counts the source at three bytes a pixel, whatever the writer puts out, so the writers
// can be compared: 1920 * 1080 * 3 = 6,220,800 bytes an iteration. The cast comes first to keep
// the product in 64 bits; an int would overflow at 346 iterations.
void Report(benchmark::State& state, const CaptureBitmap& image, size_t bytes) {
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * image.Width() *
                          image.Height() * 3);
}

// The default /bpp on a depth-24 X screen: converted to 32 bits, then written.
void BmpDevice32(benchmark::State& state, const std::string& name) {
  const CaptureBitmap& source = Corpus(name);
  size_t bytes = 0;
  for (auto _ : state) {
    // The conversion changes the image in place, so each iteration needs its own 24-bit copy. Only
    // making that copy is kept out of the time; the conversion counts.
    state.PauseTiming();
    CaptureBitmap image = source;
    state.ResumeTiming();
    ConvertBmpDepth(image, BmpBitDepth::Device, 32);
    ByteBuffer file = EncodeBmp(image);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  Report(state, source, bytes);
}

// The image goes to the encoder as it was loaded, without the depth conversion of BmpDevice32.
void Bmp24(benchmark::State& state, const std::string& name) {
  const CaptureBitmap& image = Corpus(name);
  size_t bytes = 0;
  for (auto _ : state) {
    ByteBuffer file = EncodeBmp(image);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  Report(state, image, bytes);
}

void Tiff(benchmark::State& state, const std::string& name) {
  const CaptureBitmap& image = Corpus(name);
  size_t bytes = 0;
  for (auto _ : state) {
    ByteBuffer file = EncodeTiff(image);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  Report(state, image, bytes);
}

void Jpeg75(benchmark::State& state, const std::string& name) {
  const CaptureBitmap& image = Corpus(name);
  size_t bytes = 0;
  for (auto _ : state) {
    ByteBuffer file = EncodeJpeg(image, 75, false);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  Report(state, image, bytes);
}

// As with the other writers, the file's buffer is made and freed inside the loop, so its
// allocation is part of the time.
void PngGlim(benchmark::State& state, const std::string& name) {
  const CaptureBitmap& image = Corpus(name);
  size_t bytes = 0;
  for (auto _ : state) {
    ByteBuffer file = EncodePng(image);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  Report(state, image, bytes);
}

// libpng's ordinary write API into memory: RGB 8-bit, zlib level 6, its default
// filter choice (all five types, minimum sum of absolute differences).
void AppendToBuffer(png_structp png, png_bytep data, png_size_t size) {
  // The pointer is the buffer given to png_set_write_fn. libpng hands over the file in many
  // pieces, so each is appended.
  auto* out = static_cast<ByteBuffer*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
// Memory needs no flush, but a null pointer in its place would select libpng's default flush,
// which takes the I/O pointer for a FILE.
void NoFlush(png_structp) {}

ByteBuffer EncodeWithLibpng(const CaptureBitmap& image) {
  ByteBuffer out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // An error in a later libpng call jumps back to this point; the structs are freed and an empty
  // buffer is returned, which shows as a size of 0.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendToBuffer, NoFlush);
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width()),
               static_cast<png_uint_32>(image.Height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);  // the image stores blue, green, red
  for (int y = 0; y < image.Height(); ++y) {
    // libpng copies the row before it swaps the colours, so the cached image stays as it is
    // despite the cast.
    png_write_row(png, const_cast<png_bytep>(image.Row(y)));
  }
  // Writes out what the compressor still holds and the closing chunk; without it the file would be
  // cut short.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The same loop as PngGlim with only the encoder changed, so that the two times compare directly.
void PngLibpng(benchmark::State& state, const std::string& name) {
  const CaptureBitmap& image = Corpus(name);
  size_t bytes = 0;
  for (auto _ : state) {
    ByteBuffer file = EncodeWithLibpng(image);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  Report(state, image, bytes);
}

}  // namespace
}  // namespace glim

// The benchmarks are registered at run time, one for each pair of writer and image, and this must
// be done before RunSpecifiedBenchmarks. The advice is set first, so that it is in place before
// any image is loaded.
int main(int argc, char** argv) {
  // Large pixel blocks get huge pages, as the program's POSIX desktop asks.
  glim::SetLargeBlockAdvice([](void* block, size_t size) { madvise(block, size, MADV_HUGEPAGE); });
  using Writer = void (*)(benchmark::State&, const std::string&);
  const std::pair<const char*, Writer> writers[] = {
      {"BMP_Device32", glim::BmpDevice32},
      {"BMP_24", glim::Bmp24},
      {"TIFF", glim::Tiff},
      {"JPEG_q75", glim::Jpeg75},
      {"PNG_glim", glim::PngGlim},
      {"PNG_libpng_level6", glim::PngLibpng},
  };
  for (const auto& [label, writer] : writers) {
    for (const std::string& name : glim::CorpusNames()) {
      // Drops the extension: "01-docs-browser.png" with PNG_glim is listed as
      // "PNG_glim/01-docs-browser". Six writers by four images give 24 benchmarks.
      const std::string image = name.substr(0, name.rfind('.'));
      benchmark::RegisterBenchmark((std::string(label) + "/" + image).c_str(), writer, name)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  // An unknown flag ends the program here, before any image is decoded, since Corpus loads only
  // when a benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
