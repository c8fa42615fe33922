#include "capture/portal/png_file_reader.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace glim {
namespace {

// libpng reports errors by longjmp: the two steps below that may jump hold
// no C++ objects, and the message lands in this plain buffer.
struct ReadError {
  char Message[200] = "";
};

void OnError(png_structp png, png_const_charp message) {
  auto* error = static_cast<ReadError*>(png_get_error_ptr(png));
  std::snprintf(error->Message, sizeof error->Message, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Reads the header and asks for 8-bit blue, green, red rows: palettes and
// grey expanded, 16-bit samples cut to their high byte, alpha over black.
// The samples are taken as they stand, without gamma conversion: a screen
// image's pixels are the screen's own.
bool ReadHeader(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_color_16 black{};
  png_set_background_fixed(png, &black, PNG_BACKGROUND_GAMMA_SCREEN, 0, PNG_FP_1);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool ReadRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

bool ReadPngFile(const std::string& path, CaptureBitmap& image, std::string* problem) {
  const std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    *problem = "cannot read the image " + path + ": cannot open it";
    return false;
  }
  ReadError error;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *problem = "not enough memory to read the image " + path;
    return false;
  }
  struct Release {
    png_structp* png;
    png_infop* info;
    ~Release() { png_destroy_read_struct(png, info, nullptr); }
  } release{&png, &info};
  png_init_io(png, file.get());
  png_set_user_limits(png, CaptureBitmap::kMaxSide, CaptureBitmap::kMaxSide);

  if (!ReadHeader(png, info)) {
    *problem = "cannot read the image " + path + ": " + error.Message;
    return false;
  }
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  CaptureBitmap decoded;
  try {
    decoded.Reset(static_cast<int>(width), static_cast<int>(height), 24);
  } catch (const ImageSizeError& e) {
    *problem = "the image " + path + " is too large (" + std::to_string(width) + "x" +
               std::to_string(height) + "): " + e.what();
    return false;
  } catch (const std::bad_alloc&) {
    *problem = "not enough memory for the image " + path;
    return false;
  }
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 3) {
    *problem = "cannot read the image " + path + ": its pixels do not convert to 24 bits";
    return false;
  }
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = decoded.Row(static_cast<int>(y));
  if (!ReadRows(png, rows.data())) {
    *problem = "cannot read the image " + path + ": " + error.Message;
    return false;
  }
  image = std::move(decoded);
  return true;
}

}  // namespace glim
