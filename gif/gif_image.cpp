/*
 * Turns an in-memory GIF image into file bytes. Saving writes the header, then the frames in list
 * order, then the trailer. The header goes out first yet depends on the frames, which decide the
 * version and can raise the size fields of the flags, so frames must be complete before a save
 * starts. The frame setters keep the logical screen large enough for the frame, and pixels pass
 * through an encoder chosen by the image's own copy of the settings.
 */
#include "gif/gif_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "gif/gif_exception.h"
#include "gif/gif_settings.h"
#include "gif/lzw_encoder.h"
#include "gif/rle_encoder.h"

namespace glim {

namespace {

constexpr int kMaxSide = 65535;  // frame and screen sizes are 16-bit fields

void PutFileSignature(ByteBuffer& out, int version) {
  PutText(out, "GIF");
  PutText(out, version >= 2 ? "89a" : "87a");
}

}  // namespace

GifSettings GifSettings::Current() {
  GifSettings s;
  s.ColorReduction = GifColorReduction;
  s.ReductionBits = GifReductionBits;
  s.Dither = GifDitherMethod;
  s.Compression = GifCompression;
  return s;
}

// ---- TGIFItem

void TGIFItem::Warning(GifSeverity severity, const std::string& message) const {
  image_->Warning(this, severity, message);
}

// ---- TGIFHeader

uint8_t TGIFHeader::ComputeScreenFlags() const {
  // Bits 2-0 carry the largest table of the image even when no global table
  // follows; with no table at all, -1 & 7 gives 7 there and in bits 6-4.
  int max_bits = GlobalColors.BitsPerPixel();
  const TGIFImageList& frames = Image().FrameList;
  for (int i = 0; i < frames.Count(); ++i) {
    max_bits = std::max(max_bits, frames[i].LocalColors.BitsPerPixel());
  }
  uint8_t flags = 0;
  if (!GlobalColors.Empty()) {
    flags |= 0x80;                                // global colour table follows
    if (GlobalColors.SortedByUse) flags |= 0x08;  // sorted by use
  }
  // Both fields hold the bit count minus one: a largest table of 8 bits gives 7 in each, so 0x77
  // when no global table follows.
  flags |= static_cast<uint8_t>(((max_bits - 1) & 7) << 4);  // colour resolution
  flags |= static_cast<uint8_t>((max_bits - 1) & 7);         // table size
  return flags;
}

void TGIFHeader::SaveToStream(ByteBuffer& out) const {
  const int version = Image().Version();
  // Tested before the first byte is put, so a refused image leaves the buffer as it was.
  if (version == 0) throw GIFException("Unsupported GIF version");
  PutFileSignature(out, version);
  const GifScreenDescriptor& d = ScreenDescriptor;
  PutU16Le(out, d.ScreenWidth);
  PutU16Le(out, d.ScreenHeight);
  // Computed afresh from the colour tables; the descriptor's PackedFields is not read here.
  const uint8_t flags = ComputeScreenFlags();
  PutU8(out, flags);
  PutU8(out, d.BackgroundColorIndex);
  PutU8(out, d.AspectRatio);
  // Testing the flag itself keeps the announcement and the table in step, as a decoder relies on
  // bit 7 to know what comes next.
  if (flags & 0x80) GlobalColors.SaveToStream(out);
}

// ---- TGIFSubImage

int TGIFSubImage::NeededVersion() const { return LocalColors.SortedByUse ? 2 : 1; }

uint8_t TGIFSubImage::ComputeFrameFlags() const {
  // A frame without a local table (never one glim builds) says so, rather
  // than announcing a table that is not written.
  if (LocalColors.Empty()) return 0;
  uint8_t flags = 0x80;                        // local colour table follows
  if (LocalColors.SortedByUse) flags |= 0x20;  // sorted by use
  // An 8-bit table stores 7, giving 0x87 when it is not sorted.
  flags |= static_cast<uint8_t>((LocalColors.BitsPerPixel() - 1) & 7);  // table size
  return flags;  // bit 6 clear: not interlaced
}

void TGIFSubImage::SaveToStream(ByteBuffer& out) const {
  ExtensionItems.SaveToStream(out);
  // An empty frame still writes its extensions and still counts towards the image's version.
  if (Empty()) return;
  // The product is taken in size_t because 65535 x 65535 does not fit a 32-bit int. The encoder
  // gets only a raw pointer and the sizes, so a short buffer has to be caught here. By now the
  // header is already in the buffer.
  if (PixelIndices.size() != static_cast<size_t>(Width()) * static_cast<size_t>(Height())) {
    throw GIFException("Frame of " + std::to_string(Width()) + " x " + std::to_string(Height()) +
                       " pixels holds " + std::to_string(PixelIndices.size()) + " pixel indices");
  }
  const GifImageDescriptor& d = FrameDescriptor;
  PutU8(out, d.Separator);
  PutU16Le(out, d.Left);
  PutU16Le(out, d.Top);
  PutU16Le(out, d.Width);
  PutU16Le(out, d.Height);
  PutU8(out, ComputeFrameFlags());
  LocalColors.SaveToStream(out);
  EncodeFrameData(out);
}

void TGIFSubImage::EncodeFrameData(ByteBuffer& out) const {
  int bits = LocalColors.BitsPerPixel();
  int color_count = LocalColors.EntryCount();
  if (LocalColors.Empty()) {
    // A frame without a table of its own uses the global one.
    bits = Image().ScreenHeader.GlobalColors.BitsPerPixel();
    // With no table anywhere, 8 bits and 256 colours admit every possible index byte.
    if (bits == 0) bits = 8;
    color_count = 1 << bits;
  }
  std::unique_ptr<TGIFEncoder> encoder;
  if (Image().Settings().Compression == GifCompressionMethod::Rle) {
    encoder = std::make_unique<TRLEEncoder>();
  } else {
    encoder = std::make_unique<TLZWEncoder>();  // any other value means LZW
  }
  // Frames are never interlaced: rows go out from the top down.
  encoder->EncodeImage(out, bits, Width(), Height(), PixelIndices.data(), color_count);
}

void TGIFSubImage::Clear() {
  ExtensionItems.Clear();
  LocalColors.Clear();
  PixelIndices.clear();
  PixelIndices.shrink_to_fit();
  // Written directly, not through the setters. Left, Top and the logical screen keep their values.
  FrameDescriptor.Height = 0;
  FrameDescriptor.Width = 0;
}

namespace {

// Checks one axis: value is the number being set, origin the other half of the sum, so SetLeft
// passes the width as origin. A left of 65000 with a width of 600 reaches 65600 and throws; a sum
// of exactly 65535 passes.
uint16_t CheckedSide(int value, int origin, const char* what) {
  // The range tests on value come first, which keeps the addition far from int overflow.
  if (value < 0 || value > kMaxSide || origin + value > kMaxSide) {
    throw GIFException(std::string("Frame ") + what + " " + std::to_string(value) +
                       " puts the frame outside the 65535 x 65535 pixels a GIF screen can have");
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

void TGIFSubImage::SetLeft(int left) {
  // A throw happens before the assignment, so the old position and the screen survive a refused
  // value.
  FrameDescriptor.Left = CheckedSide(left, Width(), "left");
  GrowScreen();
}
void TGIFSubImage::SetTop(int top) {
  FrameDescriptor.Top = CheckedSide(top, Height(), "top");
  GrowScreen();
}
void TGIFSubImage::SetWidth(int width) {
  FrameDescriptor.Width = CheckedSide(width, Left(), "width");
  GrowScreen();
}
void TGIFSubImage::SetHeight(int height) {
  FrameDescriptor.Height = CheckedSide(height, Top(), "height");
  GrowScreen();
}

// Only ever enlarges: a frame set to width 800 and then to 640 at left 0 leaves the screen at
// least 800 wide. TGIFImage::Clear resets it.
void TGIFSubImage::GrowScreen() const {
  GifScreenDescriptor& screen = Image().ScreenHeader.ScreenDescriptor;
  // The cast loses nothing for values set through the setters, since CheckedSide holds each sum to
  // 65535.
  screen.ScreenWidth = static_cast<uint16_t>(std::max<int>(screen.ScreenWidth, Left() + Width()));
  screen.ScreenHeight = static_cast<uint16_t>(std::max<int>(screen.ScreenHeight, Top() + Height()));
}

// ---- TGIFTrailer

void TGIFTrailer::SaveToStream(ByteBuffer& out) const { PutU8(out, kTrailer); }

// ---- TGIFImage

TGIFImage::TGIFImage() : TGIFImage(GifSettings::Current()) {}
TGIFImage::TGIFImage(const GifSettings& settings) : settings_(settings) {}
TGIFImage::~TGIFImage() = default;

void TGIFImage::Clear() {
  FrameList.Clear();
  ScreenHeader.GlobalColors.Clear();
  // Resets the background index and aspect ratio too; the settings and the warning sink stay.
  ScreenHeader.ScreenDescriptor = GifScreenDescriptor{};
}

int TGIFImage::Version() const {
  int version = 0;
  // Stops at the first frame that needs 2, the highest version there is.
  for (int i = 0; i < FrameList.Count() && version < 2; ++i) {
    version = std::max(version, FrameList[i].NeededVersion());
  }
  return version;
}

void TGIFImage::Warning(const void* sender, GifSeverity severity,
                        const std::string& message) const {
  // Without a sink the message is dropped.
  if (WarningSink) WarningSink(sender, severity, message);
}

void TGIFImage::SaveToStream(ByteBuffer& out) {
  ScreenHeader.SaveToStream(out);
  FrameList.SaveToStream(out);
  TGIFTrailer(*this).SaveToStream(out);
}

void TGIFImage::SaveToFile(OutputFile& file) {
  // If encoding fails midway, the partial bytes stay in this local buffer and never reach the
  // file.
  ByteBuffer data;
  SaveToStream(data);
  file.Write(data.data(), data.size());
}

}  // namespace glim
