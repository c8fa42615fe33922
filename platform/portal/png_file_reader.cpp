#include "platform/portal/png_file_reader.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "platform/portal/png_library.h"

namespace glim {
namespace {

// libpng's calls, loaded by ReadPngFile before anything below runs.
const PngCalls& Png() {
  std::string ignored;
  return *LoadPng(&ignored);
}

// libpng reports errors by longjmp: the two steps below that may jump hold
// no C++ objects, and the message lands in this plain buffer.
struct ReadError {
  char Message[200] = "";
};

void OnError(png_structp png, png_const_charp message) {
  auto* error = static_cast<ReadError*>(Png().GetErrorPtr(png));
  std::snprintf(error->Message, sizeof error->Message, "%s", message);
  Png().Longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// What png_jmpbuf(png) is, through the loaded calls.
std::jmp_buf& JumpBuffer(png_structp png) {
  return *Png().SetLongjmpFn(png, std::longjmp, sizeof(std::jmp_buf));
}

// Reads the header and asks for 8-bit blue, green, red rows: palettes and
// grey expanded, 16-bit samples cut to their high byte, alpha over black.
// The samples are taken as they stand, without gamma conversion: a screen
// image's pixels are the screen's own.
bool ReadHeader(png_structp png, png_infop info) {
  const PngCalls& c = Png();
  if (setjmp(JumpBuffer(png))) return false;
  c.ReadInfo(png, info);
  c.SetExpand(png);
  c.SetStrip16(png);
  c.SetGrayToRgb(png);
  png_color_16 black{};
  c.SetBackgroundFixed(png, &black, PNG_BACKGROUND_GAMMA_SCREEN, 0, PNG_FP_1);
  c.SetBgr(png);
  c.SetInterlaceHandling(png);
  c.ReadUpdateInfo(png, info);
  return true;
}

bool ReadRows(png_structp png, png_bytepp rows) {
  const PngCalls& c = Png();
  if (setjmp(JumpBuffer(png))) return false;
  c.ReadImage(png, rows);
  c.ReadEnd(png, nullptr);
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
  return ReadPngStream(file.get(), path, image, problem);
}

bool ReadPngStream(std::FILE* file, const std::string& path, CaptureBitmap& image,
                   std::string* problem) {
  std::string missing;
  const PngCalls* calls = LoadPng(&missing);
  if (!calls) {
    *problem = "cannot read the image " + path + ": " + missing;
    return false;
  }
  const PngCalls& c = *calls;
  ReadError error;
  png_structp png = c.CreateReadStruct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
  png_infop info = png ? c.CreateInfoStruct(png) : nullptr;
  if (!info) {
    c.DestroyReadStruct(&png, nullptr, nullptr);
    *problem = "not enough memory to read the image " + path;
    return false;
  }
  struct Release {
    const PngCalls& c;
    png_structp* png;
    png_infop* info;
    ~Release() { c.DestroyReadStruct(png, info, nullptr); }
  } release{c, &png, &info};
  c.InitIo(png, file);
  c.SetUserLimits(png, CaptureBitmap::kMaxSide, CaptureBitmap::kMaxSide);

  if (!ReadHeader(png, info)) {
    *problem = "cannot read the image " + path + ": " + error.Message;
    return false;
  }
  const png_uint_32 width = c.GetImageWidth(png, info);
  const png_uint_32 height = c.GetImageHeight(png, info);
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
  if (c.GetRowbytes(png, info) != static_cast<size_t>(width) * 3) {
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
