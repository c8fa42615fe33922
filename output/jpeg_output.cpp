#include "output/jpeg_output.h"

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including their headers
#include <limits>
#include <vector>

#include "core/pixel_rows.h"

// The compression runs in one C-style frame (Compress) guarded by setjmp.
// libjpeg's fatal-error routine longjmps back to it, so that frame and every
// frame libjpeg calls back into hold no C++ object with a destructor: the
// jump skips no cleanup. Compress destroys the libjpeg object itself and
// returns the message code; only its caller, once the jump is over, turns
// the code into an exception. libjpeg's default handler, which ends the
// process, is never installed.

static_assert(JPEG_LIB_VERSION == 62, "glim uses libjpeg's version 6b interface");

namespace glim {

JpegError::JpegError(int message_code)
    : std::runtime_error("JPEG error #" + std::to_string(message_code)),
      message_code_(message_code) {}

namespace {

constexpr size_t kDestinationBufferSize = 4096;
// Rows handed to libjpeg in one call: one MCU row of 4:2:0 subsampling.
constexpr JDIMENSION kRowsPerCall = 16;
// Room reserved for the compressed data at most (a 32-bit build has little
// address space to spare); larger data simply grows.
constexpr size_t kMaxReserve = size_t{64} << 20;

struct ErrorManager {
  jpeg_error_mgr pub;  // first: libjpeg sees a jpeg_error_mgr*
  std::jmp_buf jump;
};

struct MemoryDestination {
  jpeg_destination_mgr pub;  // first: libjpeg sees a jpeg_destination_mgr*
  ByteBuffer* data;
  size_t max_bytes;
  JOCTET buffer[kDestinationBufferSize];
};

// Everything one compression needs; plain data, owned by EncodeJpegLimited's
// frame, which lies outside the jump.
struct CompressionJob {
  jpeg_compress_struct cinfo;
  ErrorManager error;
  MemoryDestination destination;
  const CaptureBitmap* image;
  int quality;
  bool progressive;
  uint8_t* row;    // width * 3 bytes: a row of another depth widened to blue, green, red
  bool abandoned;  // the screen copy filling the image gave up
};

// Waits until the image's rows [0, rows) are there (a screen copy may still
// be filling it); false when they will not come. Throws nothing, for Compress.
bool RowsArrived(const CaptureBitmap& image, int rows) noexcept {
  try {
    image.AwaitRows(rows);
    return true;
  } catch (...) {
    return false;
  }
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
// Warnings and trace messages are dropped.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}
void FormatMessage(j_common_ptr, char*) {}
void ResetErrorManager(j_common_ptr cinfo) {
  cinfo->err->num_warnings = 0;
  cinfo->err->msg_code = 0;
}

// False when the data may not, or cannot, grow by `size` bytes.
bool Append(MemoryDestination* dest, const JOCTET* bytes, size_t size) noexcept {
  if (size > dest->max_bytes - dest->data->size()) return false;
  try {
    dest->data->insert(dest->data->end(), bytes, bytes + size);
  } catch (...) {
    return false;
  }
  return true;
}

MemoryDestination* DestinationOf(j_compress_ptr cinfo) {
  return reinterpret_cast<MemoryDestination*>(cinfo->dest);
}

void InitDestination(j_compress_ptr cinfo) {
  MemoryDestination* dest = DestinationOf(cinfo);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kDestinationBufferSize;
}

// libjpeg calls this with the whole buffer full, whatever the pointers say.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  MemoryDestination* dest = DestinationOf(cinfo);
  if (!Append(dest, dest->buffer, kDestinationBufferSize)) ERREXIT(cinfo, JERR_FILE_WRITE);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kDestinationBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  MemoryDestination* dest = DestinationOf(cinfo);
  const size_t pending = kDestinationBufferSize - dest->pub.free_in_buffer;
  if (pending > 0 && !Append(dest, dest->buffer, pending)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Runs the whole compression; 0 when it finished, else libjpeg's message code.
// No C++ object with a destructor may live in this frame (see the top).
int Compress(CompressionJob* job) {
  jpeg_compress_struct* cinfo = &job->cinfo;
  cinfo->err = jpeg_std_error(&job->error.pub);
  job->error.pub.error_exit = ErrorExit;
  job->error.pub.emit_message = EmitMessage;
  job->error.pub.output_message = OutputMessage;
  job->error.pub.format_message = FormatMessage;
  job->error.pub.reset_error_mgr = ResetErrorManager;
  if (setjmp(job->error.jump) != 0) {
    jpeg_destroy(reinterpret_cast<j_common_ptr>(cinfo));
    const int code = job->error.pub.msg_code;
    return code != 0 ? code : -1;
  }

  jpeg_CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
  job->destination.pub.init_destination = InitDestination;
  job->destination.pub.empty_output_buffer = EmptyOutputBuffer;
  job->destination.pub.term_destination = TermDestination;
  cinfo->dest = &job->destination.pub;

  const CaptureBitmap& image = *job->image;
  if (image.Empty()) {  // nothing to compress: the data stays empty
    jpeg_destroy(reinterpret_cast<j_common_ptr>(cinfo));
    return 0;
  }
  cinfo->image_width = static_cast<JDIMENSION>(image.Width());
  cinfo->image_height = static_cast<JDIMENSION>(image.Height());
  // libjpeg-turbo reads the working image's own blue-green-red (or 32-bit
  // blue-green-red-unused) rows where they are, with the same colour
  // conversion as for red-green-blue rows; other depths are widened row by row.
  const bool direct = image.BitsPerPixel() == 24 || image.BitsPerPixel() == 32;
  cinfo->input_components = image.BitsPerPixel() == 32 ? 4 : 3;
  cinfo->in_color_space = image.BitsPerPixel() == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(cinfo);
  cinfo->dct_method = JDCT_FLOAT;
  jpeg_set_quality(cinfo, job->quality, TRUE);  // force_baseline: quantizers 1..255
  if (job->progressive) jpeg_simple_progression(cinfo);
  jpeg_start_compress(cinfo, TRUE);  // write_all_tables
  JSAMPROW rows[kRowsPerCall];
  while (cinfo->next_scanline < cinfo->image_height) {
    const int y = static_cast<int>(cinfo->next_scanline);
    JDIMENSION count = 1;
    if (direct) {
      count = std::min<JDIMENSION>(kRowsPerCall, cinfo->image_height - cinfo->next_scanline);
    }
    if (!RowsArrived(image, y + static_cast<int>(count))) {
      job->abandoned = true;
      jpeg_destroy(reinterpret_cast<j_common_ptr>(cinfo));
      return -1;
    }
    if (direct) {
      for (JDIMENSION i = 0; i < count; ++i) {
        // libjpeg only reads the rows it is given.
        rows[i] = const_cast<JSAMPROW>(image.Row(y + static_cast<int>(i)));
      }
    } else {
      rows[0] = const_cast<JSAMPROW>(RowAsBgr(image, y, job->row));
    }
    jpeg_write_scanlines(cinfo, rows, count);
  }
  jpeg_finish_compress(cinfo);
  jpeg_destroy(reinterpret_cast<j_common_ptr>(cinfo));
  return 0;
}

}  // namespace

ByteBuffer EncodeJpegLimited(const CaptureBitmap& image, int quality, bool progressive,
                             size_t max_output_bytes) {
  ByteBuffer data;
  // Screens compress to well under a byte per pixel; reserving that much
  // spares the copies of a growing buffer (room never written costs no pages).
  data.reserve(
      std::min({max_output_bytes, kMaxReserve,
                static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height())}));
  std::vector<uint8_t> row(static_cast<size_t>(image.Width()) * 3);
  CompressionJob job{};
  job.destination.data = &data;
  job.destination.max_bytes = max_output_bytes;
  job.image = &image;
  job.quality = quality;
  job.progressive = progressive;
  job.row = row.data();
  const int code = Compress(&job);
  if (job.abandoned) throw CaptureAborted();
  if (code != 0) throw JpegError(code);  // the partial data goes with `data`
  return data;
}

ByteBuffer EncodeJpeg(const CaptureBitmap& image, int quality, bool progressive) {
  return EncodeJpegLimited(image, quality, progressive, std::numeric_limits<size_t>::max());
}

void SaveJpegFile(OutputFile& file, const CaptureBitmap& image, int quality, bool progressive) {
  const ByteBuffer data = EncodeJpeg(image, quality, progressive);
  file.Write(data.data(), data.size());
}

}  // namespace glim
