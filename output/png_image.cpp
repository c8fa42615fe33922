#include "output/png_image.h"

namespace glim {

namespace {

// PNG spec 5.2: 0x89, "PNG", CR LF, EOF, LF.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool IsPaletteDepth(int bits) { return bits == 1 || bits == 4 || bits == 8; }

// Bit 5 of the fourth letter: lower case marks a chunk as safe to copy, and
// this writer leaves such chunks out (it writes only what describes the image).
bool IsSkippedOnWrite(const ChunkType& type) {
  const char c = type[3];
  const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return c == lower;
}

// Adds a chunk of `cls` and moves it to `index`.
void InsertNew(TChunkList& chunks, ChunkClass cls, int index) {
  chunks.AddNew(cls);
  chunks.Move(chunks.Count() - 1, index);
}

}  // namespace

const CaptureBitmap TPNGImage::kNoImage;

TPNGImage::TPNGImage() : chunks_(this) {
  chunks_.AddNew(ChunkClass::IHDR);
  chunks_.AddNew(ChunkClass::IDAT);
  chunks_.AddNew(ChunkClass::IEND);
}

void TPNGImage::Assign(const CaptureBitmap& image) { bitmap_ = &image; }

void TPNGImage::Assign(const TPNGImage& other) {
  if (&other == this) return;
  bitmap_ = other.bitmap_;
  interlaced_ = other.interlaced_;
  row_filters_ = other.row_filters_;
  chunks_.Clear();
  for (int i = 0; i < other.chunks_.Count(); ++i) {
    const TChunk& source = other.chunks_.Item(i);
    TChunk& copy = chunks_.AddNew(source.Class());
    copy.Assign(source);
  }
}

void TPNGImage::SetRowFilters(PngRowFilterSet filters) {
  row_filters_ = static_cast<PngRowFilterSet>(filters | PngFilterBit(kPngFilterNone));
}

void TPNGImage::SaveToStream(ByteSink& out) {
  out.Put(kSignature, sizeof kSignature);
  if (chunks_.Count() == 0 || chunks_.Item(0).Class() != ChunkClass::IHDR) {
    InsertNew(chunks_, ChunkClass::IHDR, 0);
  }
  if (IsPaletteDepth(bitmap_->BitsPerPixel()) && chunks_.IndexOfClass(ChunkClass::PLTE) < 0) {
    InsertNew(chunks_, ChunkClass::PLTE, 1);
  }
  for (int i; (i = chunks_.IndexOfClass(ChunkClass::TRNS)) >= 0;) {
    chunks_.Remove(chunks_.Item(i));  // never transparent
  }
  if (chunks_.IndexOfClass(ChunkClass::IEND) < 0) chunks_.AddNew(ChunkClass::IEND);
  if (chunks_.IndexOfClass(ChunkClass::IDAT) < 0) InsertNew(chunks_, ChunkClass::IDAT, 1);

  for (int i = 0; i < chunks_.Count(); ++i) {
    TChunk& chunk = chunks_.Item(i);
    if (!IsSkippedOnWrite(chunk.Type())) chunk.SaveToStream(out);
  }
}

}  // namespace glim
