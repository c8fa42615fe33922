#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "core/byte_buffer.h"
#include "core/capture_bitmap.h"
#include "core/output_file.h"

namespace glim {

// A fatal libjpeg error: "JPEG error #N", N being libjpeg's message code.
class JpegError : public std::runtime_error {
 public:
  explicit JpegError(int message_code);
  int MessageCode() const { return message_code_; }

 private:
  int message_code_;
};

// Compresses `image` (any depth; rows reach libjpeg as red, green, blue) with
// libjpeg into memory, then writes `file` in one piece (the caller commits
// it). Throws
// JpegError on a libjpeg error and FileError when the file cannot be
// written. An image without pixels gives an empty file.
void SaveJpegFile(OutputFile& file, const CaptureBitmap& image, int quality, bool progressive);
ByteBuffer EncodeJpeg(const CaptureBitmap& image, int quality, bool progressive);

// EncodeJpeg whose in-memory destination refuses to grow beyond
// `max_output_bytes`: the write then fails as a full disk would (libjpeg's
// JERR_FILE_WRITE). Lets tests drive the error path of a running compression.
ByteBuffer EncodeJpegLimited(const CaptureBitmap& image, int quality, bool progressive,
                             size_t max_output_bytes);

}  // namespace glim
