#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "core/capture_bitmap.h"
#include "output/byte_sink.h"

// The chunks of a PNG file (PNG spec, section 5.3):
//
//   length (4, big-endian) | type (4 ASCII) | data (length bytes) | CRC-32 (4, big-endian)
//
// the CRC covering the type and the data. IEND, with no data, is always the
// 12 bytes 00 00 00 00 'I' 'E' 'N' 'D' AE 42 60 82.

namespace glim {

// A failure of the PNG classes. The message is
// "Portable Network Graphics format handler error" CR LF CR LF + the text.
class EPNGImageException : public std::runtime_error {
 public:
  explicit EPNGImageException(const std::string& text);
};

// The deflate encoder failed. The message is
// "compressing the image data failed: " + the text, which says how.
class EZCompressionError : public std::runtime_error {
 public:
  explicit EZCompressionError(const std::string& text);
};

// The libdeflate level of the image data: the fastest level whose output is no
// larger than zlib's level 6 on every screenshot of bench/corpus (the table is
// in docs/formats/png.md).
constexpr int kPngDeflateLevel = 5;

// The texts of the chunk-list checks, spelled exactly as the program logs them.
extern const char kPngIndexOutOfRange[];
extern const char kPngChunkNotInList[];

using ChunkType = std::array<char, 4>;

// The chunk classes the registry knows; Base is the plain TChunk.
enum class ChunkClass { Base, IEND, IHDR, GAMA, IDAT, PLTE, TEXT, TRNS };

class TChunkList;
class TPNGImage;

// One chunk: its type code, its data and the list that owns it.
class TChunk {
 public:
  // A plain chunk has no registered type code ("\0\0\0\0") until SetType.
  explicit TChunk(TChunkList* owner);
  virtual ~TChunk() = default;
  TChunk(const TChunk&) = delete;
  TChunk& operator=(const TChunk&) = delete;

  virtual ChunkClass Class() const { return ChunkClass::Base; }
  const ChunkType& Type() const { return type_; }
  void SetType(const ChunkType& type) { type_ = type; }
  std::string TypeText() const { return std::string(type_.data(), type_.size()); }
  ByteBuffer& Data() { return data_; }
  const ByteBuffer& Data() const { return data_; }
  TChunkList* Owner() const { return owner_; }

  // Run after a chunk is loaded from a stream (decoding; not on the writing path).
  virtual void Loaded() {}
  // Copies the other chunk's type code and data.
  virtual void Assign(const TChunk& other);
  // Writes length, type, data and CRC. Subclasses that describe the image
  // rebuild their data first.
  virtual void SaveToStream(ByteSink& out);
  void SaveToStream(ByteBuffer& out) {
    BufferSink sink(out);
    SaveToStream(sink);
  }

 protected:
  TChunk(TChunkList* owner, ChunkClass cls);
  // The image of the list that owns this chunk; throws when there is none.
  TPNGImage& Image() const;

 private:
  friend class TChunkList;
  TChunkList* owner_;
  ChunkType type_{};
  ByteBuffer data_;
};

// Image header: 13 bytes.
class TChunkIHDR : public TChunk {
 public:
  explicit TChunkIHDR(TChunkList* owner) : TChunk(owner, ChunkClass::IHDR) {}
  ChunkClass Class() const override { return ChunkClass::IHDR; }
  using TChunk::SaveToStream;
  void SaveToStream(ByteSink& out) override;

  // The fields as last written (zero before).
  uint32_t Width() const;
  uint32_t Height() const;
  uint8_t BitDepth() const;
  uint8_t ColorType() const;
  uint8_t InterlaceMethod() const;
};

// Palette: 3 bytes red, green, blue per entry of the image's palette.
class TChunkPLTE : public TChunk {
 public:
  explicit TChunkPLTE(TChunkList* owner) : TChunk(owner, ChunkClass::PLTE) {}
  ChunkClass Class() const override { return ChunkClass::PLTE; }
  // Writes nothing when the image has no palette.
  using TChunk::SaveToStream;
  void SaveToStream(ByteSink& out) override;
};

// Image data: one zlib-format stream of filtered rows, made by libdeflate in one call.
class TChunkIDAT : public TChunk {
 public:
  explicit TChunkIDAT(TChunkList* owner) : TChunk(owner, ChunkClass::IDAT) {}
  ChunkClass Class() const override { return ChunkClass::IDAT; }
  using TChunk::SaveToStream;
  void SaveToStream(ByteSink& out) override;
  // Rebuilds the data from the image without writing the chunk.
  void EncodeImageData();
};

class TChunkIEND : public TChunk {
 public:
  explicit TChunkIEND(TChunkList* owner) : TChunk(owner, ChunkClass::IEND) {}
  ChunkClass Class() const override { return ChunkClass::IEND; }
};

// Gamma: one 4-byte big-endian value, gamma times 100000.
class TChunkGAMA : public TChunk {
 public:
  explicit TChunkGAMA(TChunkList* owner) : TChunk(owner, ChunkClass::GAMA) {}
  ChunkClass Class() const override { return ChunkClass::GAMA; }
  uint32_t Gamma() const;
  void SetGamma(uint32_t value);
};

// Text: keyword, a zero byte, text.
class TChunkTEXT : public TChunk {
 public:
  explicit TChunkTEXT(TChunkList* owner) : TChunk(owner, ChunkClass::TEXT) {}
  ChunkClass Class() const override { return ChunkClass::TEXT; }
  std::string Keyword() const;
  std::string Text() const;
  void Set(const std::string& keyword, const std::string& text);
};

// Transparency. glim's images are never transparent: its data is rebuilt
// empty, and TPNGImage removes every tRNS before writing.
class TChunkTRNS : public TChunk {
 public:
  explicit TChunkTRNS(TChunkList* owner) : TChunk(owner, ChunkClass::TRNS) {}
  ChunkClass Class() const override { return ChunkClass::TRNS; }
  using TChunk::SaveToStream;
  void SaveToStream(ByteSink& out) override;
};

// The process-wide registry from type code to chunk class, filled once, in
// this order: IEND, IHDR, gAMA, IDAT, PLTE, tEXt, tRNS, and tIME (bound to the
// tRNS class). Read-only afterwards.
class TChunkClasses {
 public:
  struct Entry {
    ChunkType type;
    ChunkClass cls;
  };
  static const TChunkClasses& Instance();

  size_t Count() const { return entries_.size(); }
  const Entry& At(size_t index) const { return entries_.at(index); }
  // The first type code registered for `cls`; "\0\0\0\0" for the plain chunk.
  ChunkType TypeOf(ChunkClass cls) const;
  // The class registered for `type`; Base when there is none.
  ChunkClass ClassOf(const ChunkType& type) const;
  // A new chunk of class `cls` owned by `owner`.
  static std::unique_ptr<TChunk> Create(ChunkClass cls, TChunkList* owner);

 private:
  TChunkClasses();
  std::vector<Entry> entries_;
};

// The ordered, owned chunks of one image.
class TChunkList {
 public:
  explicit TChunkList(TPNGImage* image) : image_(image) {}
  TChunkList(const TChunkList&) = delete;
  TChunkList& operator=(const TChunkList&) = delete;

  TPNGImage* Image() const { return image_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // Throws EPNGImageException (kPngIndexOutOfRange) outside 0 .. Count - 1.
  TChunk& Item(int index) const;
  // Takes the chunk over; it now belongs to this list.
  TChunk& Add(std::unique_ptr<TChunk> chunk);
  TChunk& AddNew(ChunkClass cls);
  // Index of the first chunk of exactly that class, -1 when there is none.
  int IndexOfClass(ChunkClass cls) const;
  // Moves the chunk at `from` so that it stands at `to`; both must be valid indices.
  void Move(int from, int to);
  // Removes and frees the chunk; throws EPNGImageException (kPngChunkNotInList)
  // when another list owns it.
  void Remove(TChunk& chunk);
  void Clear() { items_.clear(); }

 private:
  TPNGImage* image_;
  std::vector<std::unique_ptr<TChunk>> items_;
};

// Fields of an image's PNG header: palette images (1, 4, 8 bits) are colour
// type 3 at their own depth, every other depth colour type 2 at 8 bits.
struct PngLayout {
  uint8_t bit_depth;
  uint8_t color_type;
  size_t row_size;       // bytes per row, without the filter type byte
  size_t filter_offset;  // bytes per complete pixel, at least 1
};
constexpr uint8_t kPngColorTypeRgb = 2;
constexpr uint8_t kPngColorTypePalette = 3;
PngLayout PngLayoutOf(const CaptureBitmap& image);

}  // namespace glim
