// JPEG writer: an image of any depth at a quality of 0..100, baseline or
// progressive, decoded by libjpeg. Every file must decode to the image's
// size; at quality 100 (all quantizers 1) the decoded luma must match the
// image's, and the chroma the image's averaged over each chroma block.

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <vector>

#include "fuzz/byte_reader.h"
#include "fuzz/finding.h"
#include "fuzz/fuzz_image.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/picked_depth.h"
#include "output/jpeg_output.h"

namespace glim::fuzz {
namespace {

// Rounding of the colour transform and the DCT stays well inside this.
constexpr double kTolerance = 4.0;

struct DecoderError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<DecoderError*>(cinfo->err);
  cinfo->err->format_message(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

struct Planes {
  int width = 0, height = 0, components = 0;
  int block_w[3] = {1, 1, 1}, block_h[3] = {1, 1, 1};  // pixels per chroma sample
  std::vector<uint8_t> ycc;                            // components bytes per pixel
};

// Decodes to Y, Cb, Cr without smoothing the chroma, so each chroma sample
// stands as it is on every pixel of its block. False on a libjpeg error.
bool Decode(const ByteBuffer& file, Planes& out, DecoderError& err) {
  jpeg_decompress_struct cinfo{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  out.components = cinfo.num_components;
  if (out.components == 3) {
    cinfo.out_color_space = JCS_YCbCr;
    for (int c = 0; c < 3; ++c) {
      out.block_w[c] = cinfo.max_h_samp_factor / cinfo.comp_info[c].h_samp_factor;
      out.block_h[c] = cinfo.max_v_samp_factor / cinfo.comp_info[c].v_samp_factor;
    }
  }
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  const int stride = out.width * cinfo.output_components;
  out.ycc.resize(static_cast<size_t>(stride) * out.height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.ycc.data() + static_cast<size_t>(cinfo.output_scanline) * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// JFIF's full-range transform.
void ToYcc(const uint8_t* rgb, double ycc[3]) {
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  ycc[0] = 0.299 * r + 0.587 * g + 0.114 * b;
  ycc[1] = -0.168736 * r - 0.331264 * g + 0.5 * b + 128;
  ycc[2] = 0.5 * r - 0.418688 * g - 0.081312 * b + 128;
}

void CheckLossless(const Rgb& rgb, const Planes& p) {
  const int w = p.width, h = p.height;
  std::vector<double> source(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < source.size() / 3; ++i) ToYcc(&rgb[i * 3], &source[i * 3]);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < p.components; ++c) {
        // The encoder pads a partial block by repeating the last column and row.
        const int x0 = x / p.block_w[c] * p.block_w[c], y0 = y / p.block_h[c] * p.block_h[c];
        double sum = 0;
        for (int by = 0; by < p.block_h[c]; ++by)
          for (int bx = 0; bx < p.block_w[c]; ++bx) {
            const int sx = std::min(x0 + bx, w - 1), sy = std::min(y0 + by, h - 1);
            sum += source[(static_cast<size_t>(sy) * w + sx) * 3 + c];
          }
        const double want = sum / (p.block_w[c] * p.block_h[c]);
        const int have = p.ycc[(static_cast<size_t>(y) * w + x) * p.components + c];
        if (std::fabs(have - want) > kTolerance)
          Finding("JPEG q100: component %d at (%d,%d) is %d, want %.1f", c, x, y, have, want);
      }
    }
  }
}

}  // namespace

int FuzzOne(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const uint8_t options = in.Next();
  // 0..100, with the values above 100 giving 100, the quality that is checked closely.
  const int quality = std::min(options >> 1, 100);
  const bool progressive = options & 1;
  CaptureBitmap image = MakeImage(in);
  ConvertToPickedDepth(in, image);
  const ByteBuffer file = EncodeJpeg(image, quality, progressive);

  Planes planes;
  static DecoderError err;
  if (!Decode(file, planes, err))
    Finding("JPEG q%d%s: libjpeg: %s", quality, progressive ? " progressive" : "", err.message);
  if (planes.width != image.Width() || planes.height != image.Height())
    Finding("JPEG: %dx%d for a %dx%d image", planes.width, planes.height, image.Width(),
            image.Height());
  if (planes.components != 3) Finding("JPEG: %d components", planes.components);
  if (quality == 100) CheckLossless(ExpectedRgb(image), planes);
  return 0;
}

}  // namespace glim::fuzz
