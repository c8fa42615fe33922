#pragma once
// Helpers shared by the GIF writer tests: decoding with giflib (an
// independent decoder), splitting image data into its sub-blocks, and
// reading a code stream by a GIF decoder's code-width rules.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "core/color.h"
#include "gif/gif_image.h"
#include "gif/gif_settings.h"

namespace glim::gif_test {

struct DecodedFrame {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  bool HasLocalMap = false;
  std::vector<RgbColor> LocalMap;  // as giflib gives it: 2^bits entries
  std::vector<uint8_t> Indices;
};

struct DecodedGif {
  bool Ok = false;
  std::string Error;
  std::string Version;  // "87a" or "89a"
  int ScreenWidth = 0, ScreenHeight = 0;
  bool HasGlobalMap = false;
  std::vector<DecodedFrame> Frames;
};

inline DecodedGif DecodeWithGiflib(const ByteBuffer& bytes) {
  struct Source {
    const ByteBuffer* Bytes;
    size_t Pos;
  } source{&bytes, 0};
  auto read = [](GifFileType* gif, GifByteType* out, int want) -> int {
    auto* s = static_cast<Source*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(want), s->Bytes->size() - s->Pos);
    if (n > 0) std::memcpy(out, s->Bytes->data() + s->Pos, n);
    s->Pos += n;
    return static_cast<int>(n);
  };
  DecodedGif result;
  if (bytes.size() >= 6) result.Version.assign(bytes.begin() + 3, bytes.begin() + 6);
  int error = 0;
  GifFileType* gif = DGifOpen(&source, read, &error);
  if (gif == nullptr) {
    result.Error = std::string("DGifOpen: ") + GifErrorString(error);
    return result;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    result.Error = std::string("DGifSlurp: ") + GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return result;
  }
  result.ScreenWidth = gif->SWidth;
  result.ScreenHeight = gif->SHeight;
  result.HasGlobalMap = gif->SColorMap != nullptr;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    DecodedFrame frame;
    frame.Left = image.ImageDesc.Left;
    frame.Top = image.ImageDesc.Top;
    frame.Width = image.ImageDesc.Width;
    frame.Height = image.ImageDesc.Height;
    frame.Interlaced = image.ImageDesc.Interlace;
    if (const ColorMapObject* map = image.ImageDesc.ColorMap) {
      frame.HasLocalMap = true;
      for (int c = 0; c < map->ColorCount; ++c) {
        frame.LocalMap.push_back({map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue});
      }
    }
    const size_t count = static_cast<size_t>(frame.Width) * static_cast<size_t>(frame.Height);
    frame.Indices.assign(image.RasterBits, image.RasterBits + count);
    result.Frames.push_back(std::move(frame));
  }
  DGifCloseFile(gif, &error);
  result.Ok = true;
  return result;
}

// The parts of a frame's image data: the code-size byte, the sub-blocks and
// whether a zero-length terminator ended them.
struct ImageData {
  bool WellFormed = false;  // every length byte fits inside the input
  int MinimumCodeSize = -1;
  std::vector<int> BlockLengths;  // without the terminator
  ByteBuffer Codes;               // the sub-blocks' data, joined
  bool Terminated = false;
  size_t End = 0;  // offset just past what was read
};

inline ImageData SplitImageData(const uint8_t* p, size_t size) {
  ImageData d;
  if (size == 0) return d;
  d.MinimumCodeSize = p[0];
  size_t pos = 1;
  while (pos < size) {
    const int n = p[pos];
    if (n == 0) {
      d.Terminated = true;
      ++pos;
      break;
    }
    if (pos + 1 + n > size) {
      d.End = pos;
      return d;
    }
    d.BlockLengths.push_back(n);
    d.Codes.insert(d.Codes.end(), p + pos + 1, p + pos + 1 + n);
    pos += 1 + n;
  }
  d.WellFormed = true;
  d.End = pos;
  return d;
}

struct Code {
  int Value;
  int Width;
  bool operator==(const Code& o) const { return Value == o.Value && Width == o.Width; }
};

inline std::string ToString(const std::vector<Code>& codes) {
  std::string s;
  for (const Code& c : codes) {
    if (!s.empty()) s += ' ';
    s += std::to_string(c.Value) + "/" + std::to_string(c.Width);
  }
  return s;
}

// Reads codes least significant bit first, at the widths a GIF decoder uses:
// min + 1 bits after a clear; every code but the first after a clear adds a
// table entry, and the width grows once the next free entry reaches
// 2^width (up to 12 bits). Stops after the end code or at the data's end.
inline std::vector<Code> ReadCodes(int minimumCodeSize, const ByteBuffer& data) {
  const int clear = 1 << minimumCodeSize;
  const int end = clear + 1;
  int width = minimumCodeSize + 1;
  int nextFree = clear + 2;
  bool first = true;
  std::vector<Code> codes;
  size_t bit = 0;
  const size_t bits = data.size() * 8;
  while (bit + static_cast<size_t>(width) <= bits) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) {
      code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
    }
    codes.push_back({code, width});
    if (code == end) break;
    if (code == clear) {
      width = minimumCodeSize + 1;
      nextFree = clear + 2;
      first = true;
      continue;
    }
    if (!first && nextFree < 4096) ++nextFree;
    first = false;
    if (nextFree == (1 << width) && width < 12) ++width;
  }
  return codes;
}

// Codes without their widths, for tables that list only the values.
inline std::vector<int> Values(const std::vector<Code>& codes) {
  std::vector<int> v;
  for (const Code& c : codes) v.push_back(c.Value);
  return v;
}

inline std::string ToString(const std::vector<int>& values) {
  std::string s;
  for (int v : values) {
    if (!s.empty()) s += ' ';
    s += std::to_string(v);
  }
  return s;
}

inline std::string Hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}
inline std::string Hex(const ByteBuffer& b) { return Hex(b.data(), b.size()); }

// Pixels in runs: each run has a random colour below `colors` and a length
// drawn around `meanRun`, so both encoders meet short and long runs.
inline std::vector<uint8_t> RunImage(std::mt19937& rng, size_t count, int colors, double meanRun) {
  std::vector<uint8_t> pixels;
  pixels.reserve(count);
  std::uniform_int_distribution<int> color(0, colors - 1);
  std::geometric_distribution<int> extra(1.0 / meanRun);
  while (pixels.size() < count) {
    const uint8_t c = static_cast<uint8_t>(color(rng));
    const size_t n = std::min(count - pixels.size(), static_cast<size_t>(1 + extra(rng)));
    pixels.insert(pixels.end(), n, c);
  }
  return pixels;
}

// Gives `image` one more frame of w x h at (0, 0) with the given indices and
// local colour table.
inline TGIFSubImage& AddFrame(TGIFImage& image, int w, int h, std::vector<uint8_t> pixels,
                              const std::vector<RgbColor>& colors) {
  auto frame = std::make_unique<TGIFSubImage>(image);
  frame->SetWidth(w);
  frame->SetHeight(h);
  frame->LocalColors.Assign(colors.data(), static_cast<int>(colors.size()));
  frame->PixelIndices = std::move(pixels);
  TGIFSubImage& added = *frame;
  image.FrameList.Add(std::move(frame));
  return added;
}

inline GifSettings WithCompression(GifCompressionMethod method) {
  GifSettings s;
  s.Compression = method;
  return s;
}

// `count` distinct-looking colours, so a swapped channel shows.
inline std::vector<RgbColor> SomeColors(int count) {
  std::vector<RgbColor> colors;
  for (int i = 0; i < count; ++i) {
    colors.push_back(
        {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7 + 3)});
  }
  return colors;
}

// Tests that change the four GIF settings: each test gets back the settings
// it started with, whatever it set.
class GifSettingsGuard : public testing::Test {
 protected:
  void SetUp() override { saved_ = GifSettings::Current(); }
  void TearDown() override {
    GifColorReduction = saved_.ColorReduction;
    GifReductionBits = saved_.ReductionBits;
    GifDitherMethod = saved_.Dither;
    GifCompression = saved_.Compression;
  }
  GifSettings saved_;
};

}  // namespace glim::gif_test
