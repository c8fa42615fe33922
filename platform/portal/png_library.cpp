/*
 * Looks up libpng's functions in the shared library at run time and shares them as one table. The
 * first LoadPng call does the lookup; later calls get the same result, failure included, without a
 * retry.
 */
#include "platform/portal/png_library.h"

#include "platform/portal/runtime_library.h"

namespace glim {
namespace {

struct Loaded {
  PngCalls calls{};
  std::string problem;
};

Loaded Load() {
  Loaded loaded;
  // The pointers found here are used after this object is destroyed, so they rely on its
  // destruction leaving the library loaded.
  RuntimeLibrary library("libpng16.so.16");
  PngCalls& c = loaded.calls;
  // The chain stops at the first missing name, leaving later pointers unfilled.
  const bool found =
      library.Find("png_create_read_struct", c.CreateReadStruct) &&
      library.Find("png_create_info_struct", c.CreateInfoStruct) &&
      library.Find("png_destroy_read_struct", c.DestroyReadStruct) &&
      library.Find("png_init_io", c.InitIo) &&
      library.Find("png_set_user_limits", c.SetUserLimits) &&
      library.Find("png_set_longjmp_fn", c.SetLongjmpFn) &&
      library.Find("png_longjmp", c.Longjmp) && library.Find("png_get_error_ptr", c.GetErrorPtr) &&
      library.Find("png_read_info", c.ReadInfo) && library.Find("png_set_expand", c.SetExpand) &&
      library.Find("png_set_strip_16", c.SetStrip16) &&
      library.Find("png_set_gray_to_rgb", c.SetGrayToRgb) &&
      library.Find("png_set_background_fixed", c.SetBackgroundFixed) &&
      library.Find("png_set_bgr", c.SetBgr) &&
      library.Find("png_set_interlace_handling", c.SetInterlaceHandling) &&
      library.Find("png_read_update_info", c.ReadUpdateInfo) &&
      library.Find("png_get_image_width", c.GetImageWidth) &&
      library.Find("png_get_image_height", c.GetImageHeight) &&
      library.Find("png_get_rowbytes", c.GetRowbytes) &&
      library.Find("png_read_image", c.ReadImage) && library.Find("png_read_end", c.ReadEnd);
  if (!found) loaded.problem = library.Problem();
  return loaded;
}

}  // namespace

const PngCalls* LoadPng(std::string* problem) {
  static const Loaded loaded = Load();
  // An empty problem text is the mark of success, so a failed lookup must leave a non-empty one.
  if (!loaded.problem.empty()) {
    *problem = loaded.problem;
    return nullptr;
  }
  return &loaded.calls;
}

}  // namespace glim
