#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>

#include "core/capture_bitmap.h"
#include "core/desktop.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_pixel_layout.h"

namespace glim {

// Copies screen blocks from the root window: MIT-SHM GetImage when the server
// offers it, plain GetImage otherwise. The shared segment is made once and
// reused by every later copy on the same connection.
class X11ScreenCopy {
 public:
  X11ScreenCopy() = default;
  X11ScreenCopy(const X11ScreenCopy&) = delete;
  X11ScreenCopy& operator=(const X11ScreenCopy&) = delete;
  ~X11ScreenCopy() { Release(); }

  // Fills the on-screen part of the block whose top-left corner is (left,
  // top) and whose size is the image's; the rest of the image is left as it
  // is. False when the screen could not be read.
  [[nodiscard]] bool Copy(X11Connection& x, int32_t left, int32_t top, CaptureBitmap& image);

  // The same in one pass of MIT-SHM strips, each published to `rows` when it
  // is in the image. False, without a second try, when the server has no
  // MIT-SHM, a strip fails or the screen changed size meanwhile.
  [[nodiscard]] bool CopyInOnePass(X11Connection& x, int32_t left, int32_t top,
                                   CaptureBitmap& image, RowGate& rows);

  // Call before the connection closes or is replaced.
  void Release();

  // In a forked child that does not copy the screen: detaches the shared
  // segment from this process only. The server's attachment belongs to the
  // parent's connection, so nothing is sent to it.
  void ForgetInChild();

 private:
  // Detaches the segment from this process and starts over.
  void Forget();
  bool ShmUsable(X11Connection& x);
  bool EnsureSegment(size_t bytes);
  // Whether the server attached the segment EnsureSegment made; true when
  // that is already known. On false the segment is gone.
  bool Attached();
  bool CopyShm(X11Connection& x, const PixelLayout& layout, ScreenSize screen, int32_t left,
               int32_t top, int width, int height, CaptureBitmap& image, int dx, int dy,
               RowGate* rows = nullptr);
  bool CopyPlain(X11Connection& x, const PixelLayout& layout, int32_t left, int32_t top, int width,
                 int height, CaptureBitmap& image, int dx, int dy);

  xcb_connection_t* connection_ = nullptr;  // the connection the state below belongs to
  ScreenSize screen_;                       // as of the last copy
  bool shm_checked_ = false;
  bool shm_usable_ = false;
  xcb_shm_seg_t segment_ = 0;
  xcb_void_cookie_t attach_cookie_{};
  int unconfirmed_id_ = -1;  // the segment's id until the server has answered its attach
  void* address_ = nullptr;
  size_t size_ = 0;
};

}  // namespace glim
