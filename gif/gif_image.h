#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "core/capture_bitmap.h"
#include "core/enums.h"
#include "core/output_file.h"
#include "gif/gif_color_map.h"

namespace glim {

class TGIFImage;

// The four GIF settings, as a TGIFImage copies them when it is created.
struct GifSettings {
  ColorReductionMethod ColorReduction = ColorReductionMethod::Netscape;
  int32_t ReductionBits = 8;
  DitherMethod Dither = DitherMethod::Nearest;
  GifCompressionMethod Compression = GifCompressionMethod::Lzw;

  // The process-wide values of gif/gif_settings.h, now.
  static GifSettings Current();
};

enum class GifSeverity : uint8_t { Info, Warning, Error };

// Receives warnings as (sender, severity, message). glim installs none.
using GifWarningSink = std::function<void(const void*, GifSeverity, const std::string&)>;

// A block of a GIF file, owned by one image.
class TGIFItem {
 public:
  explicit TGIFItem(TGIFImage& image) : image_(&image) {}
  virtual ~TGIFItem() = default;
  TGIFItem(const TGIFItem&) = delete;
  TGIFItem& operator=(const TGIFItem&) = delete;

  // 1 for "87a", 2 for "89a".
  virtual int NeededVersion() const { return 1; }
  virtual void SaveToStream(ByteBuffer& out) const = 0;

  TGIFImage& Image() const { return *image_; }

 protected:
  void Warning(GifSeverity severity, const std::string& message) const;

 private:
  TGIFImage* image_;
};

// An ordered list of items that owns them and writes them in order.
template <class Item>
class TGIFList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  Item& operator[](int index) const { return *items_[index]; }
  void Add(std::unique_ptr<Item> item) { items_.push_back(std::move(item)); }
  void Clear() { items_.clear(); }
  void SaveToStream(ByteBuffer& out) const {
    for (const auto& item : items_) item->SaveToStream(out);
  }

 private:
  std::vector<std::unique_ptr<Item>> items_;
};

// Graphic control, comment, text and application extensions; glim's frames have none.
class TGIFExtension : public TGIFItem {
 public:
  using TGIFItem::TGIFItem;
};
using TGIFExtensionList = TGIFList<TGIFExtension>;

// The logical screen descriptor, field by field as in the file.
struct GifScreenDescriptor {
  uint16_t ScreenWidth = 0;
  uint16_t ScreenHeight = 0;
  uint8_t PackedFields = 0;
  uint8_t BackgroundColorIndex = 0;
  uint8_t AspectRatio = 0;
};

// The image descriptor, field by field as in the file.
struct GifImageDescriptor {
  static constexpr uint8_t kSeparator = 0x2C;  // ','
  uint8_t Separator = kSeparator;
  uint16_t Left = 0;
  uint16_t Top = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t PackedFields = 0;
};

// Signature, logical screen descriptor and global colour table.
class TGIFHeader : public TGIFItem {
 public:
  using TGIFItem::TGIFItem;

  // Writes "GIF" and the version, then the descriptor and global colour table.
  void SaveToStream(ByteBuffer& out) const override;

  // Called just before the descriptor is written.
  uint8_t ComputeScreenFlags() const;

  GifScreenDescriptor ScreenDescriptor;
  TGIFGlobalColorMap GlobalColors;
};

// One frame: image descriptor, local colour table, pixel indices, extensions.
class TGIFSubImage : public TGIFItem {
 public:
  using TGIFItem::TGIFItem;

  // 2 when the local colour table is sorted by use (a GIF89a flag), else 1.
  int NeededVersion() const override;
  // Extensions, then, unless the frame is empty, descriptor, local colour
  // table and image data.
  void SaveToStream(ByteBuffer& out) const override;

  // Called just before the descriptor is written.
  uint8_t ComputeFrameFlags() const;

  int Left() const { return FrameDescriptor.Left; }
  int Top() const { return FrameDescriptor.Top; }
  int Width() const { return FrameDescriptor.Width; }
  int Height() const { return FrameDescriptor.Height; }
  // Each setter grows the image's logical screen to cover the frame; a frame
  // reaching past 65535 pixels throws GIFException.
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);

  bool Empty() const { return PixelIndices.empty() || Width() == 0 || Height() == 0; }

  // Frees pixels, colours and extensions; size 0 x 0.
  void Clear();
  // Imports a 24-bit bitmap through the colour reduction of the image's
  // settings (gif_import.cpp).
  void LoadFrameFromBitmap(const CaptureBitmap& source);
  // Appends the image data: code-size byte, sub-blocks, terminator.
  void EncodeFrameData(ByteBuffer& out) const;

  GifImageDescriptor FrameDescriptor;
  TGIFLocalColorMap LocalColors;
  // One colour index per pixel, rows from the top, Width() bytes each;
  // empty when the frame has no pixels.
  std::vector<uint8_t> PixelIndices;
  TGIFExtensionList ExtensionItems;

 private:
  void GrowScreen() const;
};
using TGIFImageList = TGIFList<TGIFSubImage>;

// The byte 0x3B that ends every GIF file.
class TGIFTrailer : public TGIFItem {
 public:
  static constexpr uint8_t kTrailer = 0x3B;  // ';'
  using TGIFItem::TGIFItem;
  void SaveToStream(ByteBuffer& out) const override;
};

// A GIF image in memory: header, frames, trailer. Copies the GIF settings
// when created; everything it does later reads that copy.
class TGIFImage {
 public:
  TGIFImage();
  explicit TGIFImage(const GifSettings& settings);
  ~TGIFImage();
  TGIFImage(const TGIFImage&) = delete;
  TGIFImage& operator=(const TGIFImage&) = delete;

  // Replaces the image by one frame holding `image` reduced to at most 256
  // colours. On failure the image is left without frames and the error passes on.
  void Assign(const CaptureBitmap& image);
  // Appends the GIF file to `out`. Throws GIFException "Unsupported GIF
  // version", writing nothing, when the image has no frame.
  void SaveToStream(ByteBuffer& out);
  // Encodes the image into memory, then writes `file` (the caller commits
  // it). When the image cannot be encoded, nothing is written and the error
  // goes on.
  void SaveToFile(OutputFile& file);

  // Destroys every frame, empties the global colour table, screen 0 x 0.
  void Clear();

  int Width() const { return ScreenHeader.ScreenDescriptor.ScreenWidth; }
  int Height() const { return ScreenHeader.ScreenDescriptor.ScreenHeight; }
  const GifSettings& Settings() const { return settings_; }
  // The largest NeededVersion of the frames: 0 without frames, else 1 or 2.
  int Version() const;

  TGIFImageList FrameList;
  TGIFHeader ScreenHeader{*this};
  GifWarningSink WarningSink;

  void Warning(const void* sender, GifSeverity severity, const std::string& message) const;

 private:
  GifSettings settings_;
};

}  // namespace glim
