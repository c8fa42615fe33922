// GIF writer: the four GIF settings and a 24-bit image through TGIFImage,
// decoded by giflib. Every file must decode to one frame of the image's size
// whose indices stay inside its colour table; an optimized palette must hold
// every colour of an image with no more colours than it has entries; and
// where the lookup maps every colour of the image to itself (KeepsColor), the
// pixels must come back unchanged, whatever the dithering.

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/byte_reader.h"
#include "fuzz/finding.h"
#include "fuzz/fuzz_image.h"
#include "fuzz/fuzz_target.h"
#include "gif/gif_image.h"
#include "gif/gif_settings.h"

namespace glim::fuzz {
namespace {

struct MemoryFile {
  const ByteBuffer* bytes;
  size_t at = 0;
};

int Read(GifFileType* gif, GifByteType* buffer, int size) {
  auto* f = static_cast<MemoryFile*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(size), f->bytes->size() - f->at);
  std::memcpy(buffer, f->bytes->data() + f->at, n);
  f->at += n;
  return static_cast<int>(n);
}

// The most colours an optimized palette holds without merging any.
size_t OctreeLeaves(const GifSettings& s) {
  return s.ColorReduction == ColorReductionMethod::Optimized ? size_t{1} << s.ReductionBits : 236;
}

// Whether the reduction must leave colour `c` as it is. Greys, black and
// white, and the cube's levels have lookups that compute their entry. The
// other palettes answer from cells of 8x8x8 colours, each cell holding the
// lowest-indexed entry whose colour lies in it: exact for a colour of the
// table that is that entry of its cell.
bool KeepsColor(const GifSettings& s, uint32_t c, const ColorMapObject& map) {
  const int r = c >> 16, g = (c >> 8) & 255, b = c & 255;
  switch (s.ColorReduction) {
    case ColorReductionMethod::Grayscale:
      return r == g && g == b;
    case ColorReductionMethod::Monochrome:
      return c == 0 || c == 0xFFFFFF;
    case ColorReductionMethod::Netscape:
      return r % 51 == 0 && g % 51 == 0 && b % 51 == 0;
    default:
      for (int i = 0; i < map.ColorCount; ++i) {
        const GifColorType& e = map.Colors[i];
        if (e.Red / 8 == r / 8 && e.Green / 8 == g / 8 && e.Blue / 8 == b / 8)
          return e.Red == r && e.Green == g && e.Blue == b;
      }
      return false;
  }
}

}  // namespace

int FuzzOne(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  GifColorReduction = static_cast<ColorReductionMethod>(1 + in.Pick(8));
  GifReductionBits = 3 + in.Pick(6);
  GifDitherMethod = static_cast<DitherMethod>(in.Pick(7));
  GifCompression = static_cast<GifCompressionMethod>(in.Pick(2));
  const CaptureBitmap image = MakeImage(in);

  TGIFImage gif_image;
  const GifSettings settings = gif_image.Settings();
  gif_image.Assign(image);
  ByteBuffer file;
  gif_image.SaveToStream(file);

  MemoryFile memory{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&memory, Read, &error);
  if (gif == nullptr) Finding("GIF: giflib cannot open it: %s", GifErrorString(error));
  if (DGifSlurp(gif) != GIF_OK) Finding("GIF: giflib: %s", GifErrorString(gif->Error));
  if (gif->SWidth != image.Width() || gif->SHeight != image.Height())
    Finding("GIF: screen %dx%d for a %dx%d image", gif->SWidth, gif->SHeight, image.Width(),
            image.Height());
  if (gif->ImageCount != 1) Finding("GIF: %d frames", gif->ImageCount);
  const SavedImage& frame = gif->SavedImages[0];
  const GifImageDesc& desc = frame.ImageDesc;
  if (desc.Left != 0 || desc.Top != 0 || desc.Width != image.Width() ||
      desc.Height != image.Height() || desc.Interlace)
    Finding("GIF: frame %dx%d at (%d,%d)", desc.Width, desc.Height, desc.Left, desc.Top);
  const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
  if (map == nullptr) Finding("GIF: no colour table");
  if (memory.at != file.size())
    Finding("GIF: %zu bytes after the trailer", file.size() - memory.at);

  std::vector<uint32_t> table;
  for (int i = 0; i < map->ColorCount; ++i) {
    const GifColorType& c = map->Colors[i];
    table.push_back(Packed(RgbColor{c.Red, c.Green, c.Blue}));
  }
  std::sort(table.begin(), table.end());
  const std::vector<uint32_t> colors = DistinctColors(image);
  const bool octree = settings.ColorReduction == ColorReductionMethod::Optimized ||
                      settings.ColorReduction == ColorReductionMethod::WinOptimized;
  if (octree && colors.size() <= OctreeLeaves(settings) &&
      !std::includes(table.begin(), table.end(), colors.begin(), colors.end()))
    Finding("GIF: palette %d dropped colours of an image of %zu colours",
            static_cast<int>(settings.ColorReduction), colors.size());
  // When every pixel is kept, no ditherer has an error to spread.
  bool exact = true;
  for (uint32_t c : colors) exact = exact && KeepsColor(settings, c, *map);

  for (int y = 0; y < desc.Height; ++y) {
    for (int x = 0; x < desc.Width; ++x) {
      const int index = frame.RasterBits[static_cast<size_t>(y) * desc.Width + x];
      if (index >= map->ColorCount)
        Finding("GIF: index %d at (%d,%d) beyond %d colours", index, x, y, map->ColorCount);
      const GifColorType& c = map->Colors[index];
      const RgbColor have{c.Red, c.Green, c.Blue};
      const RgbColor want = image.PixelAt(x, y);
      if (exact && have != want)
        Finding("GIF palette %d dither %d: pixel (%d,%d) is %06x, want %06x",
                static_cast<int>(settings.ColorReduction), static_cast<int>(settings.Dither), x, y,
                Packed(have), Packed(want));
    }
  }
  DGifCloseFile(gif, &error);
  return 0;
}

}  // namespace glim::fuzz
