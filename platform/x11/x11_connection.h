#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <string>

#include "platform/x11/x11_atoms.h"

namespace glim {

// The display name glim connects to: $DISPLAY, or empty when it is not set.
std::string DisplayNameFromEnvironment();

// One XCB connection with its default screen and atoms. XCB reports a lost
// server as an error state instead of ending the process; Ok() turns false
// then and stays false until the next Open().
class X11Connection {
 public:
  X11Connection() = default;
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;
  ~X11Connection() { Close(); }

  // False with "cannot open display NAME" in `problem` when it fails.
  [[nodiscard]] bool Open(const std::string& display_name, std::string* problem);
  void Close();
  bool Ok() const;

  xcb_connection_t* Get() const { return connection_; }
  const std::string& DisplayName() const { return display_name_; }
  xcb_window_t Root() const { return screen_->root; }
  const xcb_screen_t& Screen() const { return *screen_; }
  const X11Atoms& Atoms() const { return atoms_; }
  // Bits per pixel and scanline pad of the pixmap format of the root's depth.
  int RootBitsPerPixel() const { return root_bits_per_pixel_; }
  int RootScanlinePad() const { return root_scanline_pad_; }
  bool ImageLsbFirst() const { return image_lsb_first_; }
  // The root visual's colour masks.
  uint32_t RedMask() const { return red_mask_; }
  uint32_t GreenMask() const { return green_mask_; }
  uint32_t BlueMask() const { return blue_mask_; }
  // The root visual's class (XCB_VISUAL_CLASS_*) and colormap size.
  uint8_t VisualClass() const { return visual_class_; }
  uint16_t ColormapEntries() const { return colormap_entries_; }

  // One round trip: everything sent so far has been processed by the server.
  bool Sync();
  // A real server time: the time stamp of a property change on `window`,
  // which must select PropertyChange events. 0 when it cannot be had, or
  // when the event has not come within `timeout`.
  xcb_timestamp_t ServerTime(xcb_window_t window,
                             std::chrono::milliseconds timeout = std::chrono::seconds(2));

 private:
  xcb_connection_t* connection_ = nullptr;
  const xcb_screen_t* screen_ = nullptr;
  std::string display_name_;
  X11Atoms atoms_;
  int root_bits_per_pixel_ = 0;
  int root_scanline_pad_ = 32;
  bool image_lsb_first_ = true;
  uint32_t red_mask_ = 0;
  uint32_t green_mask_ = 0;
  uint32_t blue_mask_ = 0;
  uint8_t visual_class_ = XCB_VISUAL_CLASS_TRUE_COLOR;
  uint16_t colormap_entries_ = 0;
};

}  // namespace glim
