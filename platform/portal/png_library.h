#pragma once

#include <png.h>

#include <string>

namespace glim {

// The libpng calls that read the desktop portal's screenshot, taken from
// libpng16.so.16 when the first one is read: the program does not load
// libpng (and zlib through it) on the many runs that never read a PNG. The
// types come from the header, so a call through a pointer is checked as a
// direct call would be.
struct PngCalls {
  decltype(&png_create_read_struct) CreateReadStruct;
  decltype(&png_create_info_struct) CreateInfoStruct;
  decltype(&png_destroy_read_struct) DestroyReadStruct;
  decltype(&png_init_io) InitIo;
  decltype(&png_set_user_limits) SetUserLimits;
  decltype(&png_set_longjmp_fn) SetLongjmpFn;
  decltype(&png_longjmp) Longjmp;
  decltype(&png_get_error_ptr) GetErrorPtr;
  decltype(&png_read_info) ReadInfo;
  decltype(&png_set_expand) SetExpand;
  decltype(&png_set_strip_16) SetStrip16;
  decltype(&png_set_gray_to_rgb) SetGrayToRgb;
  decltype(&png_set_background_fixed) SetBackgroundFixed;
  decltype(&png_set_bgr) SetBgr;
  decltype(&png_set_interlace_handling) SetInterlaceHandling;
  decltype(&png_read_update_info) ReadUpdateInfo;
  decltype(&png_get_image_width) GetImageWidth;
  decltype(&png_get_image_height) GetImageHeight;
  decltype(&png_get_rowbytes) GetRowbytes;
  decltype(&png_read_image) ReadImage;
  decltype(&png_read_end) ReadEnd;
};

// The calls, loaded once per process; nullptr with `problem` ("cannot load
// libpng16.so.16: ...") when the library or one of its calls is missing.
const PngCalls* LoadPng(std::string* problem);

}  // namespace glim
