#include "output/png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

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

EZCompressionError::EZCompressionError(int zlib_code)
    : std::runtime_error(zError(zlib_code)), code_(zlib_code) {}

namespace {

// PNG spec 5.3: a chunk's length is at most 2^31 - 1.
constexpr size_t kMaxChunkLength = 0x7FFFFFFF;
// The compressor hands its output to the chunk in pieces of this size.
constexpr size_t kCompressionBufferSize = 65536;
constexpr size_t kMaxPaletteEntries = 256;
// Room reserved for the compressed data at most; a 32-bit build has little
// address space to spare, and larger data simply grows.
constexpr size_t kMaxReserve = size_t{64} << 20;

uint32_t ReadU32Be(const ByteBuffer& data, size_t at) {
  if (data.size() < at + 4) return 0;
  return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) |
         (uint32_t{data[at + 2]} << 8) | data[at + 3];
}

uint8_t ReadU8(const ByteBuffer& data, size_t at) { return data.size() > at ? data[at] : 0; }

// One deflate stream into a chunk's data, through a 64 KiB buffer that is
// appended to the data each time it fills. deflateEnd runs on every path.
class ChunkDeflater {
 public:
  // `input_size`: the bytes to come, for reserving the data's room up front;
  // room that is never written costs no memory pages.
  ChunkDeflater(ByteBuffer& data, size_t input_size)
      : data_(data), buffer_(kCompressionBufferSize) {
    // The default level, 15 window bits, memory level 8, the default strategy.
    Check(deflateInit(&stream_, Z_DEFAULT_COMPRESSION));
    initialized_ = true;
    data_.reserve(
        std::min<size_t>(deflateBound(&stream_, static_cast<uLong>(input_size)), kMaxReserve));
    stream_.next_out = buffer_.data();
    stream_.avail_out = static_cast<uInt>(buffer_.size());
  }
  ~ChunkDeflater() {
    if (initialized_) deflateEnd(&stream_);
  }
  ChunkDeflater(const ChunkDeflater&) = delete;
  ChunkDeflater& operator=(const ChunkDeflater&) = delete;

  void Write(const uint8_t* bytes, size_t size) {
    stream_.next_in = const_cast<Bytef*>(bytes);
    stream_.avail_in = static_cast<uInt>(size);
    while (stream_.avail_in > 0) {
      Check(deflate(&stream_, Z_NO_FLUSH));
      if (stream_.avail_out == 0) FlushBuffer();
    }
  }

  void Finish() {
    int status;
    do {
      status = Check(deflate(&stream_, Z_FINISH));
      if (stream_.avail_out == 0) FlushBuffer();
    } while (status != Z_STREAM_END);
    const size_t pending = buffer_.size() - stream_.avail_out;
    data_.insert(data_.end(), buffer_.data(), buffer_.data() + pending);
  }

 private:
  static int Check(int status) {
    if (status < 0) throw EZCompressionError(status);
    return status;
  }
  void FlushBuffer() {
    data_.insert(data_.end(), buffer_.begin(), buffer_.end());
    stream_.next_out = buffer_.data();
    stream_.avail_out = static_cast<uInt>(buffer_.size());
  }

  ByteBuffer& data_;
  std::vector<uint8_t> buffer_;
  z_stream stream_{};
  bool initialized_ = false;
};

}  // namespace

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

TChunk::TChunk(TChunkList* owner, ChunkClass cls)
    : owner_(owner), type_(TChunkClasses::Instance().TypeOf(cls)) {}

TPNGImage& TChunk::Image() const {
  if (owner_ == nullptr || owner_->Image() == nullptr) {
    throw EPNGImageException(kPngChunkNotInList);
  }
  return *owner_->Image();
}

void TChunk::Assign(const TChunk& other) {
  type_ = other.type_;
  data_ = other.data_;
}

void TChunk::SaveToStream(ByteSink& out) {
  if (data_.size() > kMaxChunkLength) {
    throw EPNGImageException("PNG: the " + TypeText() + " chunk holds " +
                             std::to_string(data_.size()) + " bytes, more than 2^31 - 1");
  }
  const auto* type = reinterpret_cast<const Bytef*>(type_.data());
  uLong crc = crc32(0L, type, 4);
  // A null buffer would make crc32 return its initial value: no call for no data.
  if (!data_.empty()) crc = crc32(crc, data_.data(), static_cast<uInt>(data_.size()));
  ByteBuffer length_and_type;
  PutU32Be(length_and_type, static_cast<uint32_t>(data_.size()));
  PutBytes(length_and_type, type_.data(), type_.size());
  out.Put(length_and_type);
  out.Put(data_.data(), data_.size());
  ByteBuffer crc_bytes;
  PutU32Be(crc_bytes, static_cast<uint32_t>(crc));
  out.Put(crc_bytes);
}

// --- IHDR ------------------------------------------------------------------

void TChunkIHDR::SaveToStream(ByteSink& out) {
  const TPNGImage& png = Image();
  const CaptureBitmap& image = png.Bitmap();
  const PngLayout layout = PngLayoutOf(image);
  ByteBuffer& data = Data();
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

uint32_t TChunkIHDR::Width() const { return ReadU32Be(Data(), 0); }
uint32_t TChunkIHDR::Height() const { return ReadU32Be(Data(), 4); }
uint8_t TChunkIHDR::BitDepth() const { return ReadU8(Data(), 8); }
uint8_t TChunkIHDR::ColorType() const { return ReadU8(Data(), 9); }
uint8_t TChunkIHDR::InterlaceMethod() const { return ReadU8(Data(), 12); }

// --- PLTE ------------------------------------------------------------------

void TChunkPLTE::SaveToStream(ByteSink& out) {
  const auto& palette = Image().Bitmap().Palette();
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
  png.interlaced_ = false;
  const PngLayout layout = PngLayoutOf(image);
  const size_t input_size =
      image.Empty() ? 0 : (layout.row_size + 1) * static_cast<size_t>(image.Height());
  ChunkDeflater deflater(data, input_size);
  // An image without pixels gives an empty zlib stream, whatever its other side.
  if (!image.Empty()) {
    PngRowFilter filter(layout.row_size, layout.filter_offset, png.RowFilters());
    for (int y = 0; y < image.Height(); ++y) {
      if (layout.color_type == kPngColorTypePalette) {
        std::memcpy(filter.RawRow(), image.Row(y), layout.row_size);
      } else {
        RowToRgb(image, y, filter.RawRow());
      }
      deflater.Write(filter.FilterRow(), layout.row_size + 1);  // type byte, filtered row
    }
  }
  deflater.Finish();
}

void TChunkIDAT::SaveToStream(ByteSink& out) {
  EncodeImageData();
  TChunk::SaveToStream(out);
}

// --- gAMA, tEXt, tRNS ------------------------------------------------------

uint32_t TChunkGAMA::Gamma() const { return ReadU32Be(Data(), 0); }

void TChunkGAMA::SetGamma(uint32_t value) {
  Data().clear();
  PutU32Be(Data(), value);
}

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

const TChunkClasses& TChunkClasses::Instance() {
  static const TChunkClasses kInstance;
  return kInstance;
}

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
  return ChunkClass::Base;
}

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
  if (index < 0 || index >= Count()) throw EPNGImageException(kPngIndexOutOfRange);
  return *items_[static_cast<size_t>(index)];
}

TChunk& TChunkList::Add(std::unique_ptr<TChunk> chunk) {
  chunk->owner_ = this;
  items_.push_back(std::move(chunk));
  return *items_.back();
}

TChunk& TChunkList::AddNew(ChunkClass cls) { return Add(TChunkClasses::Create(cls, this)); }

int TChunkList::IndexOfClass(ChunkClass cls) const {
  for (int i = 0; i < Count(); ++i) {
    if (items_[static_cast<size_t>(i)]->Class() == cls) return i;
  }
  return -1;
}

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

void TChunkList::Remove(TChunk& chunk) {
  const auto it = std::find_if(items_.begin(), items_.end(),
                               [&](const std::unique_ptr<TChunk>& p) { return p.get() == &chunk; });
  if (chunk.owner_ != this || it == items_.end()) throw EPNGImageException(kPngChunkNotInList);
  items_.erase(it);
}

}  // namespace glim
