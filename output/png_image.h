#pragma once

#include "core/byte_buffer.h"
#include "core/capture_bitmap.h"
#include "output/png_chunks.h"
#include "output/png_row_filter.h"

namespace glim {

// A PNG image: a bitmap, the chunk list it owns, an interlace flag and the set
// of row filters its encoder may choose from.
//
// The bitmap is shared, not copied: Assign keeps a reference to the image,
// which must outlive the TPNGImage (or its next Assign). Nothing here changes
// it; depths other than 1, 4 and 8 bits are turned into 8-bit RGB row by row
// while the image data is encoded, never as a whole.
class TPNGImage {
 public:
  // The chunk list holds a new IHDR, IDAT and IEND; no bitmap, no palette.
  TPNGImage();
  TPNGImage(const TPNGImage&) = delete;
  TPNGImage& operator=(const TPNGImage&) = delete;

  void Assign(const CaptureBitmap& image);
  // Shares the other's bitmap and copies its chunks, flag and filter set.
  void Assign(const TPNGImage& other);

  const CaptureBitmap& Bitmap() const { return *bitmap_; }
  TChunkList& Chunks() { return chunks_; }
  const TChunkList& Chunks() const { return chunks_; }

  bool Interlaced() const { return interlaced_; }
  void SetInterlaced(bool on) { interlaced_ = on; }
  PngRowFilterSet RowFilters() const { return row_filters_; }
  // None is added back whenever a set is given without it.
  void SetRowFilters(PngRowFilterSet filters);

  // Writes the signature and the chunks, adding the missing ones first
  // (IHDR at 0, PLTE at 1 for palette images, IEND at the end, IDAT at 1) and
  // removing every tRNS. A chunk whose type's fourth letter is lower case is skipped.
  void SaveToStream(ByteSink& out);
  void SaveToStream(ByteBuffer& out) {
    BufferSink sink(out);
    SaveToStream(sink);
  }

 private:
  friend class TChunkIDAT;  // switches the interlace flag off when it encodes

  static const CaptureBitmap kNoImage;
  const CaptureBitmap* bitmap_ = &kNoImage;
  TChunkList chunks_;
  bool interlaced_ = false;
  PngRowFilterSet row_filters_ = kDefaultPngRowFilters;
};

}  // namespace glim
