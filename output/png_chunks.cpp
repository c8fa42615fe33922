/*
 * Builds the chunks of a PNG file and writes them to a byte sink. A chunk holds a four-letter type
 * and a data buffer, and the base SaveToStream frames them with a length and a CRC. The header,
 * palette and image data chunks first refill their buffer from the bitmap, which they reach
 * through the list that owns them, so they can be saved only while that list has an image. The
 * gamma and text chunks write what their setters stored. A fixed table links types to classes, and
 * the list owns the chunks and keeps their order.
 */
#include "output/png_chunks.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "core/pixel_memory.h"
#include "core/pixel_rows.h"
#include "output/png_image.h"
#include "output/png_row_filter.h"

namespace glim {

const char kPngIndexOutOfRange[] = "The chunk index especified is out of the range.";
const char kPngChunkNotInList[] =
    "The especified chunk is not inside the chunk list containing the method being used. "
    "The funcion could not be completed.";

EPNGImageException::EPNGImageException(const std::string& text)
    : std::runtime_error("Portable Network Graphics format handler error\r\n\r\n" + text) {}

EZCompressionError::EZCompressionError(const std::string& text)
    : std::runtime_error("compressing the image data failed: " + text) {}

namespace {

// PNG spec 5.3: a chunk's length is at most 2^31 - 1.
constexpr size_t kMaxChunkLength = 0x7FFFFFFF;
// A palette index has at most 8 bits, so further entries could not be addressed.
constexpr size_t kMaxPaletteEntries = 256;

// Data too short for the four bytes reads as 0 instead of failing, so a chunk not yet filled
// reports zeros. The bytes 00 00 01 00 give 256.
uint32_t ReadU32Be(const ByteBuffer& data, size_t at) {
  if (data.size() < at + 4) return 0;
  return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) |
         (uint32_t{data[at + 2]} << 8) | data[at + 3];
}

uint8_t ReadU8(const ByteBuffer& data, size_t at) { return data.size() > at ? data[at] : 0; }

// Frees the compressor on every path.
struct CompressorFree {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

// A block of pixel memory (core/pixel_memory.h), left uninitialized: a
// screen-sized block costs a few huge-page faults where the platform gives
// them, instead of one fault per page, which is most of the time a fresh
// block costs.
struct PixelMemoryFree {
  void operator()(uint8_t* block) const { FreePixelMemory(block); }
};
using PixelBlock = std::unique_ptr<uint8_t, PixelMemoryFree>;
PixelBlock AllocatePixelBlock(size_t size) {
  return PixelBlock(static_cast<uint8_t*>(AllocatePixelMemory(size)));
}

// Compresses `size` bytes into one zlib-format stream (header, deflate data,
// Adler-32) in one call and stores it as `data`. The output buffer is sized to
// libdeflate's bound, so the call cannot run out of room; the pages past the
// compressed size are never touched.
void ZlibCompress(const uint8_t* bytes, size_t size, ByteBuffer& data) {
  const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(kPngDeflateLevel));
  if (!compressor) {
    throw EZCompressionError("cannot allocate a compressor for level " +
                             std::to_string(kPngDeflateLevel) + " (out of memory)");
  }
  const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), size);
  const PixelBlock out = AllocatePixelBlock(bound);
  const size_t written = libdeflate_zlib_compress(compressor.get(), bytes, size, out.get(), bound);
  // A zlib stream is never empty, not even for empty input, so 0 can only mean failure.
  if (written == 0) {
    throw EZCompressionError(std::to_string(size) + " bytes of image data did not fit in " +
                             std::to_string(bound) + " bytes");
  }
  // Copies just the bytes written, replacing what the chunk held; the larger working block is
  // freed on return.
  data.assign(out.get(), out.get() + written);
}

}  // namespace

// Indexed images keep their packed pixels, and a row is rounded up to whole bytes: 5 pixels of 4
// bits are 20 bits, (20 + 7) / 8 = 3 bytes. Other depths become 8-bit RGB, so the same row takes
// 15 bytes. The last value is the distance in bytes to the pixel on the left that the row filters
// use; PNG sets it to 1 when a pixel is smaller than a byte.
PngLayout PngLayoutOf(const CaptureBitmap& image) {
  const size_t width = static_cast<size_t>(image.Width());
  const int bits = image.BitsPerPixel();
  if (bits == 1 || bits == 4 || bits == 8) {
    return {static_cast<uint8_t>(bits), kPngColorTypePalette,
            (static_cast<size_t>(bits) * width + 7) / 8, 1};
  }
  return {8, kPngColorTypeRgb, width * 3, 3};
}

// --- TChunk ----------------------------------------------------------------

TChunk::TChunk(TChunkList* owner) : TChunk(owner, ChunkClass::Base) {}

// The type comes from the class table; Base has no entry there, so a plain chunk starts with an
// empty type until Assign copies one.
TChunk::TChunk(TChunkList* owner, ChunkClass cls)
    : owner_(owner), type_(TChunkClasses::Instance().TypeOf(cls)) {}

// The way from a chunk to its bitmap. It throws for a chunk without a list or a list without an
// image, so the callers need no null check.
TPNGImage& TChunk::Image() const {
  if (owner_ == nullptr || owner_->Image() == nullptr) {
    throw EPNGImageException(kPngChunkNotInList);
  }
  return *owner_->Image();
}

// The owner is left alone: the chunk stays in its own list and takes over only type and content.
void TChunk::Assign(const TChunk& other) {
  type_ = other.type_;
  data_ = other.data_;
}

void TChunk::SaveToStream(ByteSink& out) {
  // Checked before the first Put, so an oversized chunk writes nothing, and the length below fits
  // its 32-bit field.
  if (data_.size() > kMaxChunkLength) {
    throw EPNGImageException("the " + TypeText() + " chunk holds " + std::to_string(data_.size()) +
                             " bytes, more than 2^31 - 1");
  }
  // The CRC covers the type and the data but not the length field.
  uint32_t crc = libdeflate_crc32(0, type_.data(), type_.size());
  // A null buffer would make libdeflate_crc32 return its initial value: no call for no data.
  if (!data_.empty()) crc = libdeflate_crc32(crc, data_.data(), data_.size());
  ByteBuffer length_and_type;
  PutU32Be(length_and_type, static_cast<uint32_t>(data_.size()));
  PutBytes(length_and_type, type_.data(), type_.size());
  out.Put(length_and_type);
  // Without data this is a call with size 0, which the sinks accept even for a null pointer. Such
  // a chunk takes 12 bytes: length, type and CRC.
  out.Put(data_.data(), data_.size());
  ByteBuffer crc_bytes;
  PutU32Be(crc_bytes, crc);
  out.Put(crc_bytes);
}

// --- IHDR ------------------------------------------------------------------

void TChunkIHDR::SaveToStream(ByteSink& out) {
  const TPNGImage& png = Image();
  const CaptureBitmap& image = png.Bitmap();
  const PngLayout layout = PngLayoutOf(image);
  ByteBuffer& data = Data();
  // Refilled on each save, so saving twice does not append. The result is 13 bytes: two 4-byte
  // sizes and five single bytes, at the offsets the getters below read.
  data.clear();
  PutU32Be(data, static_cast<uint32_t>(image.Width()));   // width
  PutU32Be(data, static_cast<uint32_t>(image.Height()));  // height
  PutU8(data, layout.bit_depth);                          // bit depth
  PutU8(data, layout.color_type);                         // 2 RGB, 3 palette
  PutU8(data, 0);                                         // compression: deflate
  PutU8(data, 0);                                         // filter method: adaptive
  PutU8(data, png.Interlaced() ? 1 : 0);                  // interlace method
  TChunk::SaveToStream(out);
}

// These getters decode the chunk's stored bytes, not the live image, and give 0 while there are
// none.
uint32_t TChunkIHDR::Width() const { return ReadU32Be(Data(), 0); }
uint32_t TChunkIHDR::Height() const { return ReadU32Be(Data(), 4); }
uint8_t TChunkIHDR::BitDepth() const { return ReadU8(Data(), 8); }
uint8_t TChunkIHDR::ColorType() const { return ReadU8(Data(), 9); }
uint8_t TChunkIHDR::InterlaceMethod() const { return ReadU8(Data(), 12); }

// --- PLTE ------------------------------------------------------------------

void TChunkPLTE::SaveToStream(ByteSink& out) {
  const auto& palette = Image().Bitmap().Palette();
  // An image without a palette gets no chunk at all, not an empty one.
  if (palette.empty()) return;
  ByteBuffer& data = Data();
  data.clear();
  const size_t entries = std::min(palette.size(), kMaxPaletteEntries);
  for (size_t i = 0; i < entries; ++i) {
    PutU8(data, palette[i].Red);
    PutU8(data, palette[i].Green);
    PutU8(data, palette[i].Blue);
  }
  TChunk::SaveToStream(out);
}

// --- IDAT ------------------------------------------------------------------

void TChunkIDAT::EncodeImageData() {
  TPNGImage& png = Image();
  const CaptureBitmap& image = png.Bitmap();
  ByteBuffer& data = Data();
  data.clear();
  // The loop below stores the rows in a single pass from top to bottom, so the image is marked as
  // not interlaced.
  png.interlaced_ = false;
  const PngLayout layout = PngLayoutOf(image);
  // An image without pixels gives an empty zlib stream, whatever its other side.
  const size_t row_bytes = layout.row_size + 1;  // type byte, filtered row
  // A 24-bit image of 100 by 50 pixels has rows of 300 + 1 bytes, 15050 in all.
  const size_t size = image.Empty() ? 0 : row_bytes * static_cast<size_t>(image.Height());
  // The filtered rows are gathered first: the compressor sees the whole image in
  // one call.
  const PixelBlock filtered = AllocatePixelBlock(size);
  if (size > 0) {
    // One filter object serves the whole image and must see the rows from top to bottom, because
    // PNG filters may predict a row from the one above. For each row, RawRow is filled before
    // FilterRow is called.
    PngRowFilter filter(layout.row_size, layout.filter_offset, png.RowFilters());
    uint8_t* next = filtered.get();
    for (int y = 0; y < image.Height(); ++y) {
      image.AwaitRows(y + 1);  // a screen copy may still be filling the rows below
      if (layout.color_type == kPngColorTypePalette) {
        // Indexed pixels are already packed as PNG wants them, so the row is copied without
        // conversion, and only its row_size bytes of pixels.
        std::memcpy(filter.RawRow(), image.Row(y), layout.row_size);
      } else {
        RowToRgb(image, y, filter.RawRow());
      }
      std::memcpy(next, filter.FilterRow(), row_bytes);
      next += row_bytes;
    }
  }
  ZlibCompress(filtered.get(), size, data);
}

void TChunkIDAT::SaveToStream(ByteSink& out) {
  // Compression has to finish first, since the chunk's length goes out ahead of its data.
  EncodeImageData();
  TChunk::SaveToStream(out);
}

// --- gAMA, tEXt, tRNS ------------------------------------------------------

uint32_t TChunkGAMA::Gamma() const { return ReadU32Be(Data(), 0); }

// The value is stored as given. PNG counts gamma in units of 1/100000, so a gamma of 1/2.2 is
// passed as 45455.
void TChunkGAMA::SetGamma(uint32_t value) {
  Data().clear();
  PutU32Be(Data(), value);
}

// The data is the keyword, a zero byte, then the text. Without a zero byte all of it counts as the
// keyword and Text gives an empty string.
std::string TChunkTEXT::Keyword() const {
  const ByteBuffer& data = Data();
  const auto zero = std::find(data.begin(), data.end(), uint8_t{0});
  return std::string(data.begin(), zero);
}

std::string TChunkTEXT::Text() const {
  const ByteBuffer& data = Data();
  const auto zero = std::find(data.begin(), data.end(), uint8_t{0});
  return zero == data.end() ? std::string() : std::string(zero + 1, data.end());
}

void TChunkTEXT::Set(const std::string& keyword, const std::string& text) {
  Data().clear();
  PutText(Data(), keyword);
  PutU8(Data(), 0);
  PutText(Data(), text);
}

void TChunkTRNS::SaveToStream(ByteSink& out) {
  Data().clear();  // no transparent colour
  TChunk::SaveToStream(out);
}

// --- TChunkClasses ---------------------------------------------------------

TChunkClasses::TChunkClasses()
    : entries_{
          {{'I', 'E', 'N', 'D'}, ChunkClass::IEND}, {{'I', 'H', 'D', 'R'}, ChunkClass::IHDR},
          {{'g', 'A', 'M', 'A'}, ChunkClass::GAMA}, {{'I', 'D', 'A', 'T'}, ChunkClass::IDAT},
          {{'P', 'L', 'T', 'E'}, ChunkClass::PLTE}, {{'t', 'E', 'X', 't'}, ChunkClass::TEXT},
          {{'t', 'R', 'N', 'S'}, ChunkClass::TRNS}, {{'t', 'I', 'M', 'E'}, ChunkClass::TRNS},
      } {}

// Built on the first call and constant from then on, so all chunks share one table.
const TChunkClasses& TChunkClasses::Instance() {
  static const TChunkClasses kInstance;
  return kInstance;
}

// The first match wins, so the order of the table matters: TRNS is listed twice and gives tRNS,
// its earlier entry.
ChunkType TChunkClasses::TypeOf(ChunkClass cls) const {
  for (const Entry& e : entries_) {
    if (e.cls == cls) return e.type;
  }
  return ChunkType{};
}

ChunkClass TChunkClasses::ClassOf(const ChunkType& type) const {
  for (const Entry& e : entries_) {
    if (e.type == type) return e.cls;
  }
  // A type the table does not know maps to Base, for which Create makes a plain TChunk.
  return ChunkClass::Base;
}

// The caller owns the new chunk. Passing the owner only sets the chunk's link back to the list; it
// becomes an item of the list through Add.
std::unique_ptr<TChunk> TChunkClasses::Create(ChunkClass cls, TChunkList* owner) {
  switch (cls) {
    case ChunkClass::IEND:
      return std::make_unique<TChunkIEND>(owner);
    case ChunkClass::IHDR:
      return std::make_unique<TChunkIHDR>(owner);
    case ChunkClass::GAMA:
      return std::make_unique<TChunkGAMA>(owner);
    case ChunkClass::IDAT:
      return std::make_unique<TChunkIDAT>(owner);
    case ChunkClass::PLTE:
      return std::make_unique<TChunkPLTE>(owner);
    case ChunkClass::TEXT:
      return std::make_unique<TChunkTEXT>(owner);
    case ChunkClass::TRNS:
      return std::make_unique<TChunkTRNS>(owner);
    case ChunkClass::Base:
      break;
  }
  return std::make_unique<TChunk>(owner);
}

// --- TChunkList ------------------------------------------------------------

TChunk& TChunkList::Item(int index) const {
  // The check comes before the cast below, which would turn a negative index into a huge one.
  if (index < 0 || index >= Count()) throw EPNGImageException(kPngIndexOutOfRange);
  return *items_[static_cast<size_t>(index)];
}

// Takes ownership and points the chunk at this list, whatever owner it was created with; it must
// not be null. The returned reference stays valid while the list grows, because the items are held
// by pointer.
TChunk& TChunkList::Add(std::unique_ptr<TChunk> chunk) {
  chunk->owner_ = this;
  items_.push_back(std::move(chunk));
  return *items_.back();
}

TChunk& TChunkList::AddNew(ChunkClass cls) { return Add(TChunkClasses::Create(cls, this)); }

// Gives the first chunk of the class, or -1, which Item would reject with an exception.
int TChunkList::IndexOfClass(ChunkClass cls) const {
  for (int i = 0; i < Count(); ++i) {
    if (items_[static_cast<size_t>(i)]->Class() == cls) return i;
  }
  return -1;
}

// Takes the chunk out at one index and puts it in at the other, keeping the order of the rest.
// With A B C D, moving 0 to 2 gives B C A D, and moving 3 to 1 gives A D B C. Equal indexes change
// nothing.
void TChunkList::Move(int from, int to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count()) {
    throw EPNGImageException(kPngIndexOutOfRange);
  }
  const auto first = items_.begin();
  if (from < to) {
    std::rotate(first + from, first + from + 1, first + to + 1);
  } else if (from > to) {
    std::rotate(first + to, first + from, first + from + 1);
  }
}

// Finds the chunk by address, not by content, and destroys it, so the caller's reference must not
// be used afterwards. A chunk that is not in this list throws and leaves the list unchanged.
void TChunkList::Remove(TChunk& chunk) {
  const auto it = std::find_if(items_.begin(), items_.end(),
                               [&](const std::unique_ptr<TChunk>& p) { return p.get() == &chunk; });
  if (chunk.owner_ != this || it == items_.end()) throw EPNGImageException(kPngChunkNotInList);
  items_.erase(it);
}

}  // namespace glim
