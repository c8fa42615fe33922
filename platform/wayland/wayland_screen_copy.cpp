#include "platform/wayland/wayland_screen_copy.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/posix/display_deadline.h"
#include "platform/wayland/wayland_pixels.h"
#include "platform/wayland/wayland_shm_buffer.h"

namespace glim {

namespace {

// One output's part of the block, from the request to the filled buffer.
struct Frame {
  WaylandConnection* Connection = nullptr;
  zwlr_screencopy_frame_v1* Handle = nullptr;
  LayoutBox Part;                                  // in layout coordinates
  int32_t Transform = WL_OUTPUT_TRANSFORM_NORMAL;  // of the output: the buffer's orientation
  LayoutBox Output;  // the whole output, which a turned output's buffer holds
  std::string OutputName;
  // The shm buffer the compositor describes; Format 0 is ARGB8888, so
  // Described says whether one was seen.
  bool Described = false;
  bool Usable = false;  // a described format glim can read
  uint32_t Format = 0, Width = 0, Height = 0, Stride = 0;
  uint32_t Flags = 0;
  bool Copying = false;
  bool Done = false;
  bool Failed = false;
  std::string Problem;
  ShmBuffer Buffer;

  ~Frame() {
    if (Handle) zwlr_screencopy_frame_v1_destroy(Handle);
  }

  void Fail(std::string why) {
    Failed = true;
    Done = true;
    if (Problem.empty()) Problem = std::move(why);
  }

  // Hands the compositor a buffer of the described kind to copy into.
  void StartCopy() {
    if (Copying || Done) return;
    if (!Described) return Fail("the compositor offered no shared-memory buffer");
    if (!Usable) {
      return Fail("the compositor offers the screen only in pixel format " + ShmFormatName(Format) +
                  ", which glim cannot read");
    }
    std::string why;
    if (!Buffer.Create(Connection->Shm(), Format, static_cast<int32_t>(Width),
                       static_cast<int32_t>(Height), static_cast<int32_t>(Stride), &why)) {
      return Fail(why);
    }
    Copying = true;
    zwlr_screencopy_frame_v1_copy(Handle, Buffer.Handle());
  }
};

Frame* Of(void* data) { return static_cast<Frame*>(data); }

const zwlr_screencopy_frame_v1_listener kFrameListener = {
    // buffer: a shared-memory buffer the compositor can fill
    [](void* data, zwlr_screencopy_frame_v1* handle, uint32_t format, uint32_t width,
       uint32_t height, uint32_t stride) {
      Frame* f = Of(data);
      if (f->Usable) return;  // the first readable one is taken
      f->Described = true;
      f->Format = format;
      f->Width = width;
      f->Height = height;
      f->Stride = stride;
      f->Usable = ShmBytesPerPixel(format) > 0 &&
                  uint64_t{width} * static_cast<uint64_t>(ShmBytesPerPixel(format)) <= stride;
      // Before version 3 no buffer_done follows: this is the only offer.
      if (zwlr_screencopy_frame_v1_get_version(handle) < 3) f->StartCopy();
    },
    // flags
    [](void* data, zwlr_screencopy_frame_v1*, uint32_t flags) { Of(data)->Flags = flags; },
    // ready
    [](void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
      Of(data)->Done = true;
    },
    // failed
    [](void* data, zwlr_screencopy_frame_v1*) {
      Of(data)->Fail("the compositor could not copy output " + Of(data)->OutputName);
    },
    // damage: only copy_with_damage asks for it
    [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    // linux_dmabuf: glim reads shared memory only
    [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {},
    // buffer_done: every offer has been made
    [](void* data, zwlr_screencopy_frame_v1*) { Of(data)->StartCopy(); },
};

// Where the part's point (u, v) of a w x h part lies in a buffer of the
// output's own orientation, before scaling: the buffer is the part turned
// back by the output's transform (wl_output.transform: 90 is a quarter turn
// counter-clockwise of what the user sees).
void BufferPoint(int32_t transform, int u, int v, int w, int h, int* x, int* y) {
  switch (transform) {
    case WL_OUTPUT_TRANSFORM_90:
      *x = v, *y = w - 1 - u;
      return;
    case WL_OUTPUT_TRANSFORM_180:
      *x = w - 1 - u, *y = h - 1 - v;
      return;
    case WL_OUTPUT_TRANSFORM_270:
      *x = h - 1 - v, *y = u;
      return;
    case WL_OUTPUT_TRANSFORM_FLIPPED:
      *x = w - 1 - u, *y = v;
      return;
    case WL_OUTPUT_TRANSFORM_FLIPPED_90:
      *x = v, *y = u;
      return;
    case WL_OUTPUT_TRANSFORM_FLIPPED_180:
      *x = u, *y = h - 1 - v;
      return;
    case WL_OUTPUT_TRANSFORM_FLIPPED_270:
      *x = h - 1 - v, *y = w - 1 - u;
      return;
    default:
      *x = u, *y = v;
      return;
  }
}

// A turned output, copied whole: each image pixel is looked up in the buffer
// on its own.
void StoreTurned(const Frame& f, int x0, int y0, bool inverted, CaptureBitmap& image) {
  const int w = f.Output.Width, h = f.Output.Height;
  const int bw = static_cast<int>(f.Width), bh = static_cast<int>(f.Height);
  const bool sideways = (f.Transform & WL_OUTPUT_TRANSFORM_90) != 0;
  const int tw = sideways ? h : w, th = sideways ? w : h;  // the turned output's size
  const int bytes = ShmBytesPerPixel(f.Format);
  const int du = f.Part.X - f.Output.X, dv = f.Part.Y - f.Output.Y;
  for (int v = 0; v < f.Part.Height; ++v) {
    uint8_t* target = image.Row(y0 + v) + static_cast<size_t>(x0) * 3;
    for (int u = 0; u < f.Part.Width; ++u) {
      int tx, ty;
      BufferPoint(f.Transform, du + u, dv + v, w, h, &tx, &ty);
      const int bx = static_cast<int>(int64_t{tx} * bw / tw);
      int by = static_cast<int>(int64_t{ty} * bh / th);
      if (inverted) by = bh - 1 - by;
      ConvertShmRow(f.Format, f.Buffer.Row(by) + static_cast<size_t>(bx) * bytes, 1,
                    target + static_cast<size_t>(u) * 3);
    }
  }
}

// Puts the filled buffer of `f` into `image`, whose pixel (0, 0) is the
// layout point (left, top). The buffer may hold more pixels than the part
// (a scaled output): then each image pixel takes the nearest buffer pixel.
void Store(const Frame& f, int32_t left, int32_t top, CaptureBitmap& image) {
  const bool inverted = (f.Flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
  const int w = f.Part.Width, h = f.Part.Height;
  const int bw = static_cast<int>(f.Width), bh = static_cast<int>(f.Height);
  const int x0 = f.Part.X - left, y0 = f.Part.Y - top;
  if (f.Transform != WL_OUTPUT_TRANSFORM_NORMAL) return StoreTurned(f, x0, y0, inverted, image);
  const bool same_size = bw == w && bh == h;
  std::vector<uint8_t> row(same_size ? 0 : static_cast<size_t>(bw) * 3);
  for (int y = 0; y < h; ++y) {
    int by = same_size ? y : static_cast<int>(int64_t{y} * bh / h);
    if (inverted) by = bh - 1 - by;
    uint8_t* target = image.Row(y0 + y) + static_cast<size_t>(x0) * 3;
    if (same_size) {
      ConvertShmRow(f.Format, f.Buffer.Row(by), w, target);
      continue;
    }
    ConvertShmRow(f.Format, f.Buffer.Row(by), bw, row.data());
    for (int x = 0; x < w; ++x) {
      const size_t bx = static_cast<size_t>(int64_t{x} * bw / w);
      std::copy_n(row.data() + bx * 3, 3, target + static_cast<size_t>(x) * 3);
    }
  }
}

}  // namespace

LayoutBox Intersect(const LayoutBox& a, const LayoutBox& b) {
  const int64_t x0 = std::max<int64_t>(a.X, b.X), y0 = std::max<int64_t>(a.Y, b.Y);
  const int64_t x1 = std::min(int64_t{a.X} + a.Width, int64_t{b.X} + b.Width);
  const int64_t y1 = std::min(int64_t{a.Y} + a.Height, int64_t{b.Y} + b.Height);
  if (x1 <= x0 || y1 <= y0) return LayoutBox{};
  return LayoutBox{static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                   static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0)};
}

bool CopyLayoutBlock(WaylandConnection& connection, int32_t left, int32_t top, bool with_cursor,
                     CaptureBitmap& image, std::string* problem) {
  if (!connection.Ok() || !connection.ScreenCopy()) {
    *problem = "the compositor offers no screen copy";
    return false;
  }
  const LayoutBox block{left, top, image.Width(), image.Height()};
  std::vector<std::unique_ptr<Frame>> frames;
  for (const auto& output : connection.Outputs()) {
    const LayoutBox box = output->Box();
    const LayoutBox part = Intersect(block, box);
    if (part.Width == 0) continue;
    auto frame = std::make_unique<Frame>();
    frame->Connection = &connection;
    frame->Part = part;
    frame->OutputName = output->Name();
    frame->Transform = output->Transform();
    frame->Output = box;
    if (frame->Transform == WL_OUTPUT_TRANSFORM_NORMAL) {
      frame->Handle = zwlr_screencopy_manager_v1_capture_output_region(
          connection.ScreenCopy(), with_cursor ? 1 : 0, output->Handle(), part.X - box.X,
          part.Y - box.Y, part.Width, part.Height);
    } else {
      // Compositors have placed a region of a turned output by the wrong
      // turn (wlroots 0.15 with 90 and 270); the whole output is unambiguous.
      frame->Handle = zwlr_screencopy_manager_v1_capture_output(
          connection.ScreenCopy(), with_cursor ? 1 : 0, output->Handle());
    }
    zwlr_screencopy_frame_v1_add_listener(frame->Handle, &kFrameListener, frame.get());
    frames.push_back(std::move(frame));
  }
  // Every output copies at the same time; their answers come in any order.
  const auto pending = [&frames] {
    return std::any_of(frames.begin(), frames.end(), [](const auto& f) { return !f->Done; });
  };
  // A compositor answers a copy within a frame or two; one that has not by
  // the deadline is taken as hung.
  const auto deadline = std::chrono::steady_clock::now() + kDisplayAnswerTimeout;
  while (pending() && connection.Dispatch(deadline)) {
  }
  if (connection.Hung()) {
    *problem = "the compositor did not copy the screen within " +
               std::to_string(kDisplayAnswerTimeout.count() / 1000) + " seconds";
    return false;
  }
  if (!connection.Ok()) {
    *problem = "the connection to the compositor broke";
    return false;
  }
  for (const auto& f : frames) {
    if (f->Failed) {
      *problem = f->Problem;
      return false;
    }
  }
  for (const auto& f : frames) Store(*f, left, top, image);
  return true;
}

}  // namespace glim
