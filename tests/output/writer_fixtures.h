#pragma once

// Fixtures, independent decoders and file-system helpers for the writer tests.
// The decoders are libpng, libtiff and libjpeg, plus a BMP reader written here
// from the format's field list: none of them shares code with glim's writers.

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#ifndef _WIN32
#include <sys/mount.h>
#endif
#include <sys/stat.h>
#include <tiffio.h>
#ifndef _WIN32
#include <unistd.h>
#endif
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "core/capture_bitmap.h"
#include "platform/platform_files.h"

namespace glim {
namespace testing_writers {

constexpr RgbColor kRed{255, 0, 0};
constexpr RgbColor kBlue{0, 0, 255};

// stb's fixture: a 6x5 "F", red on blue. Neither flip nor channel swap maps it
// onto itself, so either shows in a round trip.
//   RRRR..
//   R.....
//   RRR...
//   R.....
//   R.....
inline CaptureBitmap MakeF() {
  static const char* const kRows[5] = {"RRRR..", "R.....", "RRR...", "R.....", "R....."};
  CaptureBitmap image;
  image.Reset(6, 5, 24);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) image.SetPixel(x, y, kRows[y][x] == 'R' ? kRed : kBlue);
  return image;
}

inline CaptureBitmap MakeFilled(int width, int height, RgbColor c) {
  CaptureBitmap image;
  image.Reset(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.SetPixel(x, y, c);
  return image;
}

// Every pixel different in every channel along both axes (for width, height < 256).
inline CaptureBitmap MakeGradient(int width, int height) {
  CaptureBitmap image;
  image.Reset(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.SetPixel(x, y,
                     RgbColor{static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 11 + 3),
                              static_cast<uint8_t>(x * 3 + y * 5 + 100)});
  return image;
}

// Pseudo-random pixels, the same for every run.
inline CaptureBitmap MakeNoise(int width, int height, uint32_t seed) {
  CaptureBitmap image;
  image.Reset(width, height, 24);
  uint32_t s = seed;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      s = s * 1664525u + 1013904223u;
      image.SetPixel(x, y,
                     RgbColor{static_cast<uint8_t>(s >> 24), static_cast<uint8_t>(s >> 16),
                              static_cast<uint8_t>(s >> 8)});
    }
  return image;
}

inline size_t CountDistinctColors(const CaptureBitmap& image) {
  std::set<uint32_t> colors;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const RgbColor c = image.PixelAt(x, y);
      colors.insert((uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue);
    }
  return colors.size();
}

// Pixels as red, green, blue bytes, rows top first, no padding.
using RgbPixels = std::vector<uint8_t>;

inline RgbPixels RgbOf(const CaptureBitmap& image) {
  RgbPixels out;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const RgbColor c = image.PixelAt(x, y);
      out.insert(out.end(), {c.Red, c.Green, c.Blue});
    }
  return out;
}

struct Decoded {
  bool ok = false;
  std::string error;
  int width = 0;
  int height = 0;
  RgbPixels rgb;
};

// Little-endian field readers for byte checks.
inline uint32_t U16At(const ByteBuffer& b, size_t at) {
  return b.at(at) | (uint32_t{b.at(at + 1)} << 8);
}
inline uint32_t U32At(const ByteBuffer& b, size_t at) {
  return U16At(b, at) | (U16At(b, at + 2) << 16);
}
inline uint32_t U32BeAt(const ByteBuffer& b, size_t at) {
  return (uint32_t{b.at(at)} << 24) | (uint32_t{b.at(at + 1)} << 16) |
         (uint32_t{b.at(at + 2)} << 8) | b.at(at + 3);
}

// --- BMP: read from the headers, as the format's field list describes them.
inline Decoded DecodeBmp(const ByteBuffer& file) {
  Decoded d;
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') {
    d.error = "no BMP header";
    return d;
  }
  const uint32_t off_bits = U32At(file, 10);
  const int32_t width = static_cast<int32_t>(U32At(file, 18));
  const int32_t height = static_cast<int32_t>(U32At(file, 22));
  const uint32_t bit_count = U16At(file, 28);
  const uint32_t compression = U32At(file, 30);
  const uint32_t clr_used = U32At(file, 46);
  if (height <= 0 || width <= 0) {
    d.error = "not a bottom-up BMP";
    return d;
  }
  const size_t stride = ((static_cast<size_t>(width) * bit_count + 31) / 32) * 4;
  if (off_bits + stride * height > file.size()) {
    d.error = "short pixel data";
    return d;
  }
  const size_t table_at = 54 + (compression == 3 ? 12 : 0);
  d.width = width;
  d.height = height;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = file.data() + off_bits + stride * static_cast<size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint8_t r = 0, g = 0, b = 0;
      if (bit_count == 24 || bit_count == 32) {
        const uint8_t* p = row + static_cast<size_t>(x) * (bit_count / 8);
        b = p[0], g = p[1], r = p[2];
      } else if (bit_count == 16) {
        const uint32_t v = row[2 * x] | (uint32_t{row[2 * x + 1]} << 8);
        const bool is565 = compression == 3;
        // Widened as a viewer would: top bits repeated.
        const uint32_t r5 = is565 ? v >> 11 : (v >> 10) & 31;
        const uint32_t g_bits = is565 ? (v >> 5) & 63 : (v >> 5) & 31;
        r = static_cast<uint8_t>((r5 << 3) | (r5 >> 2));
        g = is565 ? static_cast<uint8_t>((g_bits << 2) | (g_bits >> 4))
                  : static_cast<uint8_t>((g_bits << 3) | (g_bits >> 2));
        b = static_cast<uint8_t>(((v & 31) << 3) | ((v & 31) >> 2));
      } else {
        uint32_t index;
        if (bit_count == 8)
          index = row[x];
        else if (bit_count == 4)
          index = (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
        else
          index = (row[x / 8] >> (7 - x % 8)) & 1;
        const uint32_t entries = clr_used != 0 ? clr_used : 1u << bit_count;
        if (index >= entries) {
          d.error = "index beyond the colour table";
          return d;
        }
        const uint8_t* quad = file.data() + table_at + 4 * index;
        b = quad[0], g = quad[1], r = quad[2];
      }
      d.rgb.insert(d.rgb.end(), {r, g, b});
    }
  }
  d.ok = true;
  return d;
}

// --- PNG through libpng's simplified API.
inline Decoded DecodePng(const ByteBuffer& file) {
  Decoded d;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    d.error = image.message;
    return d;
  }
  image.format = PNG_FORMAT_RGB;
  d.width = static_cast<int>(image.width);
  d.height = static_cast<int>(image.height);
  d.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr)) {
    d.error = image.message;
    png_image_free(&image);
    return d;
  }
  d.ok = true;
  return d;
}

// --- TIFF through libtiff, from a file.
inline Decoded DecodeTiffFile(const std::string& path) {
  Decoded d;
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) {
    d.error = "TIFFOpen failed";
    return d;
  }
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
  if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    d.error = "TIFFReadRGBAImage failed";
    TIFFClose(tif);
    return d;
  }
  TIFFClose(tif);
  d.width = static_cast<int>(w);
  d.height = static_cast<int>(h);
  for (uint32_t p : raster) {
    d.rgb.insert(d.rgb.end(), {static_cast<uint8_t>(TIFFGetR(p)), static_cast<uint8_t>(TIFFGetG(p)),
                               static_cast<uint8_t>(TIFFGetB(p))});
  }
  d.ok = true;
  return d;
}

// --- JPEG through libjpeg's decoder, with its own setjmp error exit.
struct DecoderError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
inline void DecoderErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<DecoderError*>(cinfo->err)->jump, 1);
}
inline bool DecodeJpegInto(const ByteBuffer& file, jpeg_decompress_struct* cinfo, DecoderError* err,
                           Decoded* d) {
  cinfo->err = jpeg_std_error(&err->pub);
  err->pub.error_exit = DecoderErrorExit;
  if (setjmp(err->jump) != 0) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(cinfo, TRUE);
  cinfo->out_color_space = JCS_RGB;
  jpeg_start_decompress(cinfo);
  d->width = static_cast<int>(cinfo->output_width);
  d->height = static_cast<int>(cinfo->output_height);
  d->rgb.resize(static_cast<size_t>(d->width) * d->height * 3);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = d->rgb.data() + static_cast<size_t>(cinfo->output_scanline) * d->width * 3;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  return true;
}
inline Decoded DecodeJpeg(const ByteBuffer& file) {
  Decoded d;
  jpeg_decompress_struct cinfo{};
  DecoderError err{};
  d.ok = DecodeJpegInto(file, &cinfo, &err, &d);
  if (!d.ok) d.error = "libjpeg could not decode the data";
  return d;
}

// Inflates one zlib stream; `ok` false when it is not one complete stream.
inline ByteBuffer Inflate(const uint8_t* data, size_t size, bool* ok) {
  ByteBuffer out;
  z_stream z{};
  *ok = false;
  if (inflateInit(&z) != Z_OK) return out;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  uint8_t buffer[16384];
  int status;
  do {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  } while (status == Z_OK);
  *ok = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return out;
}

// --- Files and folders.

inline ByteBuffer ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts some bytes at `path`, so that a test can see them truncated.
inline void WriteFileOver(const std::string& path) {
  std::ofstream(path, std::ios::binary) << "old content";
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    // A fresh name, made exclusively: create_directory fails on an existing one.
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec);
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const auto candidate = base / ("glim-writers-" + std::to_string(random() % 1000000000));
      if (std::filesystem::create_directory(candidate, ec)) path_ = candidate.generic_string();
    }
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A tmpfs of a few KiB mounted on a scratch folder: a disk that fills up.
// Needs root (CAP_SYS_ADMIN); Mounted() is false elsewhere and the test skips.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(size_t kib) {
#ifndef _WIN32
    if (::geteuid() != 0 || dir_.Path().empty()) return;
    const std::string options = "size=" + std::to_string(kib) + "k";
    mounted_ = ::mount("tmpfs", dir_.Path().c_str(), "tmpfs", 0, options.c_str()) == 0;
#else
    (void)kib;
#endif
  }
  ~SmallTmpfs() {
#ifndef _WIN32
    if (mounted_) ::umount(dir_.Path().c_str());
#endif
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool Mounted() const { return mounted_; }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  ScratchDir dir_;
  bool mounted_ = false;
};

// A read-only tmpfs: a folder nobody may write into, root included.
class ReadOnlyFolder {
 public:
  ReadOnlyFolder() {
#ifndef _WIN32
    if (dir_.Path().empty()) return;
    if (::geteuid() == 0) {
      mounted_ = ::mount("tmpfs", dir_.Path().c_str(), "tmpfs", MS_RDONLY, "size=16k") == 0;
      usable_ = mounted_;
    } else {
      usable_ = ::chmod(dir_.Path().c_str(), 0555) == 0;
    }
#endif
  }
  ~ReadOnlyFolder() {
#ifndef _WIN32
    if (mounted_) ::umount(dir_.Path().c_str());
    ::chmod(dir_.Path().c_str(), 0755);
#endif
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool Usable() const { return usable_; }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  ScratchDir dir_;
  bool mounted_ = false;
  bool usable_ = false;
};

// Saves through the program's own output-file layer: `save(file)` writes,
// then the file is committed as the program does.
template <typename Save>
void SaveToPath(const std::string& path, Save save) {
  const auto file = PlatformCreateOutputFile(path);
  save(*file);
  file->Commit();
}

// The bytes at `path`, or nothing when no file is there.
inline std::optional<ByteBuffer> ContentAt(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (!std::filesystem::exists(status)) return std::nullopt;
  if (std::filesystem::is_directory(status)) return ByteBuffer{'<', 'd', 'i', 'r', '>'};
  if (!std::filesystem::is_regular_file(status)) {
    return ByteBuffer{'<', 's', 'p', 'e', 'c', 'i', 'a', 'l', '>'};
  }
  std::ifstream in(path, std::ios::binary);
  return ByteBuffer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Names in a folder, sorted.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& e : std::filesystem::directory_iterator(folder, ignored)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `save(path)` and expects it to throw a reason, leaving whatever was at
// `path` (a file, or nothing) and the rest of its folder exactly as it was.
template <typename Save>
void ExpectSaveFailsLeavingThePath(const std::string& path, Save save) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const auto before = ContentAt(path);
  const auto entries_before = FolderEntries(folder);
  try {
    save(path);
    ADD_FAILURE() << "have: no error for " << path << "; want: an error";
  } catch (const std::exception& e) {
    EXPECT_FALSE(std::string(e.what()).empty()) << "want: a reason for " << path;
  }
  EXPECT_EQ(ContentAt(path), before) << "the earlier file at " << path << " was changed";
  EXPECT_EQ(FolderEntries(folder), entries_before) << "files left behind in " << folder;
}

// The failures every writer meets through the output-file layer: no folder,
// the path is a folder, a read-only folder, a device, a full disk with an
// earlier file at the path. Each must throw a reason and leave the path and
// its folder as they were. `save(path)` writes a file of a few dozen KiB.
template <typename Save>
void ExpectFailedSavesLoseNothing(const char* extension, Save save) {
  ScratchDir dir;
  const std::string name = std::string("f") + extension;
  ExpectSaveFailsLeavingThePath(dir.File("missing/" + name), save);
  ExpectSaveFailsLeavingThePath(dir.Path(), save);
  ReadOnlyFolder read_only;
  if (read_only.Usable()) ExpectSaveFailsLeavingThePath(read_only.File(name), save);
#ifndef _WIN32
  // A device is neither written through nor replaced, even for root.
  ExpectSaveFailsLeavingThePath("/dev/full", save);
  struct stat st;
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/full is no longer a device";
#endif
  SmallTmpfs disk(16);
  if (!disk.Mounted()) return;  // mounting a tmpfs needs root
  WriteFileOver(disk.File(name));
  ExpectSaveFailsLeavingThePath(disk.File(name), save);
}

}  // namespace testing_writers
}  // namespace glim
