/*
 * Names the four corpus screenshots and decodes one of them, through libpng's simplified read API,
 * straight into the memory of a 24-bit bitmap.
 */
#include "bench/support/corpus.h"

#include <png.h>

#include <cstdlib>
#include <stdexcept>

namespace glim {

namespace {

std::string CorpusDir() {
  // The environment is asked at each load; without the variable, the macro of the same name, set
  // at build time, gives the folder.
  const char* dir = std::getenv("GLIM_CORPUS_DIR");
  return dir != nullptr ? dir : GLIM_CORPUS_DIR;
}

}  // namespace

std::vector<std::string> CorpusNames() {
  return {"01-docs-browser.png", "02-desktop-wallpaper.png", "03-ui-settings.png",
          "04-dark-terminals.png"};
}

CaptureBitmap LoadCorpusImage(const std::string& name) {
  const std::string path = CorpusDir() + "/" + name;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    throw std::runtime_error("cannot read " + path + ": " + image.message);
  }
  image.format = PNG_FORMAT_BGR;
  CaptureBitmap bitmap;
  bitmap.Reset(static_cast<int>(image.width), static_cast<int>(image.height), 24);
  if (!png_image_finish_read(&image, nullptr, bitmap.Data(),
                             static_cast<png_int_32>(bitmap.Stride()), nullptr)) {
    // The message is an array inside the struct, so it can still be read after this call.
    png_image_free(&image);
    throw std::runtime_error("cannot decode " + path + ": " + image.message);
  }
  return bitmap;
}

}  // namespace glim
