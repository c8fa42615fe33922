#include "platform/x11/x11_screen_copy.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/on_screen_part.h"
#include "platform/x11/x11_reply.h"

namespace glim {

namespace {

// Plain GetImage replies are asked for in strips of at most this many bytes,
// so a huge screen does not need one huge reply.
constexpr size_t kMaxPlainStripBytes = size_t{16} << 20;
// MIT-SHM strips, and the strips under way at once (the shared segment holds
// this many). Every page of a new segment costs the server a page fault on its
// first write, which dominates a one-shot capture: two 256 KiB slots make a
// bare 1920x1080 capture about twice as fast as eight 1 MiB slots, and cost
// under 1 ms more per copy once the segment is warm (bench/startup.sh,
// bench/x11_grab_bench.cpp).
constexpr size_t kShmStripBytes = size_t{256} << 10;
constexpr size_t kShmSlots = 2;

bool PixelsIndexColormap(uint8_t visual_class) {
  return visual_class == XCB_VISUAL_CLASS_PSEUDO_COLOR ||
         visual_class == XCB_VISUAL_CLASS_STATIC_COLOR ||
         visual_class == XCB_VISUAL_CLASS_GRAY_SCALE ||
         visual_class == XCB_VISUAL_CLASS_STATIC_GRAY;
}

uint8_t EightBits(uint16_t sixteen) {
  return static_cast<uint8_t>((sixteen * 255u + 32767u) / 65535u);
}

// How the root's pixels are stored; where they index a colormap, with the
// colours the screen's colormap holds now (any client may change them
// between two copies). Nothing when those colours cannot be read.
std::optional<PixelLayout> ReadLayout(X11Connection& x) {
  PixelLayout layout;
  layout.BitsPerPixel = x.RootBitsPerPixel();
  layout.LsbFirst = x.ImageLsbFirst();
  layout.RedMask = x.RedMask();
  layout.GreenMask = x.GreenMask();
  layout.BlueMask = x.BlueMask();
  if (!PixelsIndexColormap(x.VisualClass())) return layout;
  std::vector<uint32_t> pixels(std::min<size_t>(x.ColormapEntries(), 256));
  if (pixels.empty()) return std::nullopt;
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i);
  const auto colors =
      TakeReply(x.Get(), xcb_query_colors_reply,
                xcb_query_colors(x.Get(), x.Screen().default_colormap,
                                 static_cast<uint32_t>(pixels.size()), pixels.data()));
  if (!colors) return std::nullopt;
  const xcb_rgb_t* rgb = xcb_query_colors_colors(colors.get());
  const int count = xcb_query_colors_colors_length(colors.get());
  for (int i = 0; i < count; ++i) {
    layout.Colors.push_back(
        RgbColor{EightBits(rgb[i].red), EightBits(rgb[i].green), EightBits(rgb[i].blue)});
  }
  return layout;
}

// The size the screen had when the connection was made. A connection's first
// copy starts from it instead of asking: the geometry asked for with the
// image shows any change since, as it does between later copies.
ScreenSize SetupScreenSize(const X11Connection& x) {
  return ScreenSize{x.Screen().width_in_pixels, x.Screen().height_in_pixels};
}

}  // namespace

void X11ScreenCopy::Release() {
  if (address_ && connection_ && xcb_connection_has_error(connection_) == 0) {
    xcb_shm_detach(connection_, segment_);
    xcb_flush(connection_);
  }
  Forget();
}

void X11ScreenCopy::ForgetInChild() { Forget(); }

void X11ScreenCopy::Forget() {
  if (unconfirmed_id_ >= 0) shmctl(unconfirmed_id_, IPC_RMID, nullptr);
  unconfirmed_id_ = -1;
  if (address_) shmdt(address_);
  address_ = nullptr;
  size_ = 0;
  segment_ = 0;
  connection_ = nullptr;
  screen_ = ScreenSize{};
  shm_checked_ = false;
  shm_usable_ = false;
}

bool X11ScreenCopy::ShmUsable(X11Connection& x) {
  if (connection_ != x.Get()) {
    Release();
    connection_ = x.Get();
  }
  if (!shm_checked_) {
    shm_checked_ = true;
    // Whether the server can really read the segment shows when it is
    // attached; a version query would only cost another round trip.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x.Get(), &xcb_shm_id);
    shm_usable_ = extension && extension->present;
  }
  return shm_usable_;
}

bool X11ScreenCopy::EnsureSegment(size_t bytes) {
  if (address_ && size_ >= bytes) return true;
  if (address_) {
    xcb_shm_detach(connection_, segment_);
    shmdt(address_);
    address_ = nullptr;
    size_ = 0;
  }
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  // The attach is only sent here; Attached() learns whether the server took
  // it from the reply to the first strip asked for after it, which saves the
  // round trip of a check of its own.
  segment_ = xcb_generate_id(connection_);
  attach_cookie_ = xcb_shm_attach_checked(connection_, segment_, id, 0);
  unconfirmed_id_ = id;
  address_ = address;
  size_ = bytes;
  return true;
}

bool X11ScreenCopy::Attached() {
  if (unconfirmed_id_ < 0) return true;
  // The strips asked for after the attach end the wait: once the first of
  // them is answered, the attach's error, if any, has come before it.
  xcb_generic_error_t* error = nullptr;
  std::free(WaitForReply(connection_, attach_cookie_.sequence, &error));
  // Marked for removal once the server has answered: the segment goes away
  // with the last detach, even if this process dies.
  shmctl(unconfirmed_id_, IPC_RMID, nullptr);
  unconfirmed_id_ = -1;
  const bool attached = error == nullptr && xcb_connection_has_error(connection_) == 0;
  std::free(error);
  if (!attached) {
    shmdt(address_);
    address_ = nullptr;
    size_ = 0;
    segment_ = 0;
  }
  return attached;
}

bool X11ScreenCopy::CopyShm(X11Connection& x, const PixelLayout& layout, ScreenSize screen,
                            int32_t left, int32_t top, int width, int height, CaptureBitmap& image,
                            int dx, int dy, RowGate* published) {
  const size_t stride = ZPixmapStride(width, layout.BitsPerPixel, x.RootScanlinePad());
  const size_t screen_stride =
      ZPixmapStride(screen.Width, layout.BitsPerPixel, x.RootScanlinePad());
  // A ring of strips, sized for the widest row of the screen, so that later
  // copies never need a new segment and a huge screen costs no more memory
  // than a small one.
  if (!EnsureSegment(kShmSlots * std::max(kShmStripBytes, screen_stride))) {
    shm_usable_ = false;
    return false;
  }
  // The strips are asked for ahead, as many as the ring holds, and each is
  // converted as its reply arrives, then its slot asked to take the next
  // strip: measured faster than one request for the whole block
  // (bench/x11_grab_bench.cpp).
  const int strip_rows =
      static_cast<int>(std::max<size_t>(1, std::min<size_t>(height, kShmStripBytes / stride)));
  const size_t slot_bytes = stride * static_cast<size_t>(strip_rows);
  const size_t strips = (static_cast<size_t>(height) + strip_rows - 1) / strip_rows;
  std::vector<xcb_shm_get_image_cookie_t> cookies(strips);
  size_t issued = 0;
  auto issue = [&] {
    const int row = static_cast<int>(issued) * strip_rows;
    const int rows = std::min(strip_rows, height - row);
    cookies[issued] = xcb_shm_get_image(
        x.Get(), x.Root(), static_cast<int16_t>(left), static_cast<int16_t>(top + row),
        static_cast<uint16_t>(width), static_cast<uint16_t>(rows), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
        segment_, static_cast<uint32_t>(slot_bytes * (issued % kShmSlots)));
    ++issued;
  };
  while (issued < std::min(strips, kShmSlots)) issue();
  // A segment the server could not attach fails every strip: their errors
  // are collected below and the caller falls back to plain GetImage.
  bool ok = Attached();
  if (!ok) shm_usable_ = false;
  for (size_t i = 0; i < issued; ++i) {
    const auto reply = TakeReply(x.Get(), xcb_shm_get_image_reply, cookies[i]);
    ok = ok && reply != nullptr;  // every reply asked for is still collected
    if (!ok) continue;
    const int row = static_cast<int>(i) * strip_rows;
    const int rows = std::min(strip_rows, height - row);
    ConvertRows(layout, static_cast<const uint8_t*>(address_) + slot_bytes * (i % kShmSlots),
                stride, width, rows, image, dx, dy + row);
    if (issued < strips) issue();  // into the slot just read
    // The rows above the block's on-screen part stay black: final too. The
    // last row waits for the caller, who checks the screen is still the same.
    if (published != nullptr) published->Publish(std::min(dy + row + rows, image.Height() - 1));
  }
  return ok;
}

bool X11ScreenCopy::CopyPlain(X11Connection& x, const PixelLayout& layout, int32_t left,
                              int32_t top, int width, int height, CaptureBitmap& image, int dx,
                              int dy) {
  const size_t stride = ZPixmapStride(width, layout.BitsPerPixel, x.RootScanlinePad());
  const int strip_rows =
      static_cast<int>(std::max<size_t>(1, std::min<size_t>(height, kMaxPlainStripBytes / stride)));
  for (int row = 0; row < height; row += strip_rows) {
    const int rows = std::min(strip_rows, height - row);
    const auto reply =
        TakeReply(x.Get(), xcb_get_image_reply,
                  xcb_get_image(x.Get(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.Root(),
                                static_cast<int16_t>(left), static_cast<int16_t>(top + row),
                                static_cast<uint16_t>(width), static_cast<uint16_t>(rows), ~0u));
    if (!reply) return false;
    if (static_cast<size_t>(xcb_get_image_data_length(reply.get())) < stride * rows) return false;
    ConvertRows(layout, xcb_get_image_data(reply.get()), stride, width, rows, image, dx, dy + row);
  }
  return true;
}

bool X11ScreenCopy::Copy(X11Connection& x, int32_t left, int32_t top, CaptureBitmap& image) {
  if (!x.Ok() || image.BitsPerPixel() != 24) return false;
  const auto layout = ReadLayout(x);
  if (!layout || !IsConvertible(*layout)) return false;
  const bool shm = ShmUsable(x);
  if (screen_.Width <= 0 || screen_.Height <= 0) screen_ = SetupScreenSize(x);
  // The screen size is asked for in the same round trip as the image; when
  // it has changed since the last copy (RandR), the copy is done again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (screen_.Width <= 0 || screen_.Height <= 0) return false;
    const auto geometry_cookie = xcb_get_geometry(x.Get(), x.Root());
    const OnScreenPart p =
        FindOnScreenPart(left, top, image.Width(), image.Height(), screen_.Width, screen_.Height);
    bool copied = true;  // nothing of the block on the screen is nothing to copy
    if (!p.Empty()) {
      copied = shm && shm_usable_ &&
               CopyShm(x, *layout, screen_, p.ScreenLeft, p.ScreenTop, p.Width, p.Height, image,
                       p.ImageLeft, p.ImageTop);
      if (!copied && x.Ok()) {
        copied = CopyPlain(x, *layout, p.ScreenLeft, p.ScreenTop, p.Width, p.Height, image,
                           p.ImageLeft, p.ImageTop);
      }
    }
    const auto geometry = TakeReply(x.Get(), xcb_get_geometry_reply, geometry_cookie);
    if (!geometry) return false;
    const ScreenSize now{geometry->width, geometry->height};
    if (now.Width == screen_.Width && now.Height == screen_.Height) return copied;
    screen_ = now;
  }
  return false;
}

bool X11ScreenCopy::CopyInOnePass(X11Connection& x, int32_t left, int32_t top, CaptureBitmap& image,
                                  RowGate& rows) {
  if (!x.Ok() || image.BitsPerPixel() != 24) return false;
  const auto layout = ReadLayout(x);
  if (!layout || !IsConvertible(*layout) || !ShmUsable(x)) return false;
  if (screen_.Width <= 0 || screen_.Height <= 0) screen_ = SetupScreenSize(x);
  if (screen_.Width <= 0 || screen_.Height <= 0) return false;
  const auto geometry_cookie = xcb_get_geometry(x.Get(), x.Root());
  const OnScreenPart p =
      FindOnScreenPart(left, top, image.Width(), image.Height(), screen_.Width, screen_.Height);
  bool copied = true;
  if (!p.Empty()) {
    copied = CopyShm(x, *layout, screen_, p.ScreenLeft, p.ScreenTop, p.Width, p.Height, image,
                     p.ImageLeft, p.ImageTop, &rows);
  }
  const auto geometry = TakeReply(x.Get(), xcb_get_geometry_reply, geometry_cookie);
  if (!copied || !geometry) return false;
  if (geometry->width != screen_.Width || geometry->height != screen_.Height) {
    screen_ = ScreenSize{geometry->width, geometry->height};
    return false;
  }
  rows.Publish(image.Height());  // the rows below the on-screen part: black
  return true;
}

}  // namespace glim
