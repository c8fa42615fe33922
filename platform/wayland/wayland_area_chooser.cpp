/*
 * Lets the user mark an area with the pointer on dimmed overlays that cover the outputs, over a
 * Wayland connection of its own. Run binds the globals, makes the cursor and the overlays, then
 * dispatches events until Finish sets done_. Pointer events update the shared state (at_,
 * pressed_, gesture_) and mark the overlays dirty; Paint draws that state into a free
 * shared-memory buffer, paced by frame callbacks and buffer releases. Points are kept in layout
 * coordinates, so one drag can span outputs, and each overlay subtracts its own origin to draw.
 * The destructor takes the overlays down and waits for the compositor's answer.
 */
#include "platform/wayland/wayland_area_chooser.h"

#include <linux/input-event-codes.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "capture/pointer_drag.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_shm_buffer.h"

// The layer-shell glue names a parameter "namespace", a C++ keyword.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace glim {

namespace {

// Pixels are premultiplied ARGB, as WL_SHM_FORMAT_ARGB8888 is.
constexpr uint32_t kDim = 0x50000000;  // a third of the way to black
// Pixels are written over, not blended, so this cuts a hole in the dimming through which the
// screen shows unchanged.
constexpr uint32_t kClear = 0x00000000;
constexpr uint32_t kBlack = 0xff000000;
constexpr uint32_t kWhite = 0xffffffff;
// The outline is a white line between two black ones, just outside the
// rectangle, so that it shows on any picture and covers none of it.
constexpr int kOutlineWidth = 3;
constexpr int kCursorSize = 25;
constexpr int kCursorHot = kCursorSize / 2;
constexpr uint32_t kLayerShellVersion = 4;
// The pointer listener fills in the events up to this version. Raising it needs handlers for the
// newer events first, as libwayland aborts on an event whose handler is null.
constexpr uint32_t kSeatVersion = 5;
constexpr uint32_t kCompositorVersion = 4;
constexpr uint32_t kExclusiveKeyboard = 1;  // the same value in every version

// The size label's digits, 3 x 5 pixels each, drawn at twice that.
constexpr int kGlyphScale = 2;
constexpr int kLabelPadding = 4;
struct Glyph {
  char Letter;
  std::array<uint8_t, 5> Rows;  // three bits each, the leftmost the highest
};
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'x', {0, 5, 2, 5, 0}}, {' ', {0, 0, 0, 0, 0}},
};

// Null for a character outside the table. Paint then leaves its cell blank, and the later
// characters keep their places, since these come from the index in the text.
const Glyph* GlyphOf(char letter) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.Letter == letter) return &glyph;
  }
  return nullptr;
}

class Chooser;

// The overlay on one output, with two buffers: one may be with the
// compositor while the other is drawn.
struct Overlay {
  // Listeners get the Overlay as their user data and reach the chooser through this.
  Chooser* Owner = nullptr;
  LayoutBox Box;
  wl_surface* Surface = nullptr;
  zwlr_layer_surface_v1* Layer = nullptr;
  // The size from the last configure, 0 before the first: Paint draws nothing until then, because
  // a layer surface may not take a buffer before its first configure is acknowledged.
  int32_t Width = 0;
  int32_t Height = 0;
  std::array<ShmBuffer, 2> Buffers;
  // Set from the commit that hands a buffer over until the compositor's release event.
  std::array<bool, 2> Busy{};
  // The callback awaited since the last commit, or null. While it is set, PaintAll only marks the
  // overlay dirty.
  wl_callback* Frame = nullptr;
  bool Dirty = true;  // the picture is behind the state
};

// Not copyable: the listeners hold `this` as their user data, and the destructor destroys the
// protocol objects.
class Chooser {
 public:
  Chooser() = default;
  Chooser(const Chooser&) = delete;
  Chooser& operator=(const Chooser&) = delete;
  ~Chooser();

  WaylandGesture Run(const std::string& display_name);

  // The pointer's events.
  void SetCursor(wl_pointer* pointer, uint32_t serial) {
    // Needed at every enter, with that event's serial: the cursor image is undefined on entering a
    // surface until the client sets one.
    wl_pointer_set_cursor(pointer, serial, cursor_surface_, kCursorHot, kCursorHot);
  }
  void PointerAt(wl_surface* surface, wl_fixed_t x, wl_fixed_t y);
  void Button(uint32_t button, uint32_t state);

 private:
  static const wl_registry_listener kRegistryListener;
  static const wl_seat_listener kSeatListener;
  static const wl_pointer_listener kPointerListener;
  static const wl_keyboard_listener kKeyboardListener;
  static const zwlr_layer_surface_v1_listener kLayerListener;
  static const wl_callback_listener kFrameListener;
  static const wl_buffer_listener kBufferListener;

  bool MakeOverlays(std::string* problem);
  bool MakeCursor();
  void Paint(Overlay& overlay);
  void PaintAll();
  void Finish(WaylandGesture::Kind what, std::string problem = {});
  void Seat(uint32_t capabilities);

  WaylandConnection connection_;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  zwlr_layer_shell_v1* layer_shell_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  uint32_t capabilities_ = 0;
  // Held by pointer so that each Overlay keeps its address while the vector grows; the listeners
  // and under_ point at it.
  std::vector<std::unique_ptr<Overlay>> overlays_;
  wl_surface* cursor_surface_ = nullptr;
  ShmBuffer cursor_buffer_;

  Overlay* under_ = nullptr;  // the overlay the pointer entered last
  CursorPoint at_;            // the pointer, in the layout
  // Set by the first left press and not cleared again, since the release ends the gesture.
  bool pressed_ = false;
  bool done_ = false;
  WaylandGesture gesture_;
};

// The first global of each kind is bound and later ones are passed over, so among several seats
// the first one announced is used.
const wl_registry_listener Chooser::kRegistryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
      auto* self = static_cast<Chooser*>(data);
      // Binding above the advertised version is a protocol error, hence the lower of the two: a
      // wl_compositor offered at 6 is bound at 4, one offered at 3 stays at 3.
      const auto bind = [&](const wl_interface* type, uint32_t highest) {
        return wl_registry_bind(registry, name, type, std::min(version, highest));
      };
      if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !self->compositor_) {
        self->compositor_ =
            static_cast<wl_compositor*>(bind(&wl_compositor_interface, kCompositorVersion));
      } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 &&
                 !self->layer_shell_) {
        self->layer_shell_ = static_cast<zwlr_layer_shell_v1*>(
            bind(&zwlr_layer_shell_v1_interface, kLayerShellVersion));
      } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_) {
        self->seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, kSeatVersion));
        // The compositor answers the bind with a capabilities event, which Run's second roundtrip
        // brings in; the listener has to be in place by then.
        wl_seat_add_listener(self->seat_, &kSeatListener, self);
      }
    },
    [](void*, wl_registry*, uint32_t) {},
};

const wl_seat_listener Chooser::kSeatListener = {
    [](void* data, wl_seat*, uint32_t capabilities) {
      static_cast<Chooser*>(data)->Seat(capabilities);
    },
    [](void*, wl_seat*, const char*) {},
};

// Named field by field: the events a newer libwayland adds stay null, and
// the seat's version keeps the compositor from sending them.
wl_pointer_listener MakePointerListener() {
  wl_pointer_listener listener{};
  listener.enter = [](void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface,
                      wl_fixed_t x, wl_fixed_t y) {
    auto* self = static_cast<Chooser*>(data);
    self->SetCursor(pointer, serial);
    self->PointerAt(surface, x, y);
  };
  listener.leave = [](void*, wl_pointer*, uint32_t, wl_surface*) {};
  // Motion is on the surface the pointer entered last.
  listener.motion = [](void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    static_cast<Chooser*>(data)->PointerAt(nullptr, x, y);
  };
  listener.button = [](void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button,
                       uint32_t state) { static_cast<Chooser*>(data)->Button(button, state); };
  listener.axis = [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {};
  listener.frame = [](void*, wl_pointer*) {};
  listener.axis_source = [](void*, wl_pointer*, uint32_t) {};
  listener.axis_stop = [](void*, wl_pointer*, uint32_t, uint32_t) {};
  listener.axis_discrete = [](void*, wl_pointer*, uint32_t, int32_t) {};
  return listener;
}

const wl_pointer_listener Chooser::kPointerListener = MakePointerListener();

// The keymap's descriptor belongs to the client, so each keymap event would leak one if it were
// not closed.
const wl_keyboard_listener Chooser::kKeyboardListener = {
    // keymap: not needed, Escape is the same key code on every layout
    [](void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); },
    // enter, leave
    [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
    [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
    // key
    [](void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
      if (key == KEY_ESC && state == WL_KEYBOARD_KEY_STATE_PRESSED) {
        static_cast<Chooser*>(data)->Finish(WaylandGesture::Kind::Cancelled);
      }
    },
    // modifiers, repeat_info
    [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](void*, wl_keyboard*, int32_t, int32_t) {},
};

const zwlr_layer_surface_v1_listener Chooser::kLayerListener = {
    [](void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height) {
      auto* overlay = static_cast<Overlay*>(data);
      // Has to precede the commit that Paint makes below: a buffer committed before the first
      // acknowledgement is a protocol error.
      zwlr_layer_surface_v1_ack_configure(layer, serial);
      // Capped while still unsigned, so that a huge value cannot turn negative in the cast. At
      // most 32768 pixels a side, a row takes at most 131072 bytes.
      const int32_t w = static_cast<int32_t>(std::min<uint32_t>(width, 1 << 15));
      const int32_t h = static_cast<int32_t>(std::min<uint32_t>(height, 1 << 15));
      if (w != overlay->Width || h != overlay->Height) {
        // Paint creates a buffer only where Handle() is null, so the old ones go here to be made
        // again in the new size. Busy is reset along with them, as no release event is delivered
        // for a destroyed buffer.
        for (ShmBuffer& buffer : overlay->Buffers) buffer.Release();
        overlay->Busy = {};
        overlay->Width = w;
        overlay->Height = h;
      }
      overlay->Dirty = true;
      overlay->Owner->Paint(*overlay);
    },
    [](void* data, zwlr_layer_surface_v1*) {
      static_cast<Overlay*>(data)->Owner->Finish(
          WaylandGesture::Kind::Failed, "the compositor closed the overlay of the area chooser");
    },
};

const wl_callback_listener Chooser::kFrameListener = {
    [](void* data, wl_callback* callback, uint32_t) {
      auto* overlay = static_cast<Overlay*>(data);
      // A frame callback fires once. It is destroyed and cleared before Paint runs, which would
      // otherwise destroy it a second time.
      wl_callback_destroy(callback);
      overlay->Frame = nullptr;
      if (overlay->Dirty) overlay->Owner->Paint(*overlay);
    },
};

// The buffer's user data is the overlay; which of its two is found by handle.
const wl_buffer_listener Chooser::kBufferListener = {
    [](void* data, wl_buffer* released) {
      auto* overlay = static_cast<Overlay*>(data);
      for (size_t i = 0; i < overlay->Buffers.size(); ++i) {
        if (overlay->Buffers[i].Handle() == released) overlay->Busy[i] = false;
      }
      // Catches up on a paint that found both buffers busy. While a frame is awaited, the frame
      // callback does this instead.
      if (overlay->Dirty && !overlay->Frame) overlay->Owner->Paint(*overlay);
    },
};

Chooser::~Chooser() {
  if (connection_.Ok()) {
    for (auto& overlay : overlays_) {
      if (overlay->Frame) wl_callback_destroy(overlay->Frame);
      if (overlay->Layer) zwlr_layer_surface_v1_destroy(overlay->Layer);
      if (overlay->Surface) wl_surface_destroy(overlay->Surface);
    }
    if (cursor_surface_) wl_surface_destroy(cursor_surface_);
    // Once the compositor has answered this, the overlay is gone from the
    // scene: a screen copy asked for on any connection afterwards leaves it out.
    (void)connection_.Roundtrip();
  }
  // The overlays' buffers go after their surfaces have left the scene. All protocol objects are
  // let go before Close, since they belong to the connection's display.
  overlays_.clear();
  cursor_buffer_.Release();
  if (pointer_) wl_pointer_destroy(pointer_);
  if (keyboard_) wl_keyboard_destroy(keyboard_);
  if (seat_) wl_seat_destroy(seat_);
  if (layer_shell_) zwlr_layer_shell_v1_destroy(layer_shell_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (registry_) wl_registry_destroy(registry_);
  connection_.Close();
}

// May run again at any dispatch when devices come or go; the null checks keep a second report from
// creating a second pointer or keyboard.
void Chooser::Seat(uint32_t capabilities) {
  capabilities_ = capabilities;
  if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !pointer_) {
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &kPointerListener, this);
  }
  if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard_) {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
  }
}

// The first outcome stands. One dispatch can deliver several events before Run's loop looks at
// done_, so a release queued behind an Escape must not turn Cancelled into Dragged.
void Chooser::Finish(WaylandGesture::Kind what, std::string problem) {
  if (done_) return;
  done_ = true;
  gesture_.What = what;
  gesture_.Problem = std::move(problem);
}

void Chooser::PointerAt(wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  if (surface) {
    // A surface that belongs to none of the overlays leaves this null, and motion is then dropped
    // until the next enter.
    under_ = nullptr;
    for (auto& overlay : overlays_) {
      if (overlay->Surface == surface) under_ = overlay.get();
    }
  }
  if (!under_) return;
  // During a drag, coordinates may lie outside the surface where the button went down. Floor
  // rounds the same way on both sides of zero: with Box.X = 1920, x = -10.5 gives -11 and so 1909,
  // on the output to the left, where truncation would give 1910.
  at_ = CursorPoint{under_->Box.X + static_cast<int32_t>(std::floor(wl_fixed_to_double(x))),
                    under_->Box.Y + static_cast<int32_t>(std::floor(wl_fixed_to_double(y)))};
  // Before the press the picture is the dimming alone, which does not depend on the pointer.
  if (pressed_) PaintAll();
}

// A release counts only after a press seen here, so a button already held when the overlay
// appeared does not end the choice. A right press cancels even in the middle of a drag.
void Chooser::Button(uint32_t button, uint32_t state) {
  if (button == BTN_RIGHT && state == WL_POINTER_BUTTON_STATE_PRESSED) {
    Finish(WaylandGesture::Kind::Cancelled);
  } else if (button == BTN_LEFT && state == WL_POINTER_BUTTON_STATE_PRESSED && !pressed_) {
    pressed_ = true;
    gesture_.Down = at_;
  } else if (button == BTN_LEFT && state == WL_POINTER_BUTTON_STATE_RELEASED && pressed_) {
    gesture_.Up = at_;
    Finish(IsClick(gesture_.Down, gesture_.Up) ? WaylandGesture::Kind::Clicked
                                               : WaylandGesture::Kind::Dragged);
  }
}

bool Chooser::MakeCursor() {
  std::string problem;
  if (!cursor_buffer_.Create(connection_.Shm(), WL_SHM_FORMAT_ARGB8888, kCursorSize, kCursorSize,
                             kCursorSize * 4, &problem)) {
    return false;
  }
  // A cross of black lines edged in white, open at its middle pixel.
  for (int y = 0; y < kCursorSize; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(cursor_buffer_.MutableRow(y));
    for (int x = 0; x < kCursorSize; ++x) {
      const int dx = std::abs(x - kCursorHot), dy = std::abs(y - kCursorHot);
      uint32_t pixel = kClear;
      // In the middle row (dy = 0) black covers columns 0..10 and 14..24; the 3 x 3 pixels around
      // the hotspot stay clear, so the target shows through.
      if ((dx == 0 && dy > 1) || (dy == 0 && dx > 1)) {
        pixel = kBlack;
      } else if ((dx == 1 && dy > 1) || (dy == 1 && dx > 1)) {
        pixel = kWhite;
      }
      row[x] = pixel;
    }
  }
  cursor_surface_ = wl_compositor_create_surface(compositor_);
  wl_surface_attach(cursor_surface_, cursor_buffer_.Handle(), 0, 0);
  wl_surface_damage(cursor_surface_, 0, 0, kCursorSize, kCursorSize);
  wl_surface_commit(cursor_surface_);
  return true;
}

bool Chooser::MakeOverlays(std::string* problem) {
  for (const auto& output : connection_.Outputs()) {
    const LayoutBox box = output->Box();
    if (box.Width <= 0 || box.Height <= 0) continue;
    auto overlay = std::make_unique<Overlay>();
    overlay->Owner = this;
    overlay->Box = box;
    overlay->Surface = wl_compositor_create_surface(compositor_);
    overlay->Layer =
        zwlr_layer_shell_v1_get_layer_surface(layer_shell_, overlay->Surface, output->Handle(),
                                              ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "glim-select");
    zwlr_layer_surface_v1_add_listener(overlay->Layer, &kLayerListener, overlay.get());
    zwlr_layer_surface_v1_set_anchor(
        overlay->Layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                            ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Zero leaves the size to the compositor, which is allowed because opposite edges are anchored
    // in both directions. The real size arrives with the configure.
    zwlr_layer_surface_v1_set_size(overlay->Layer, 0, 0);
    // Over panels too: the whole output, whatever they reserve.
    zwlr_layer_surface_v1_set_exclusive_zone(overlay->Layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(overlay->Layer, kExclusiveKeyboard);
    // This commit carries no buffer: it asks for the first configure, whose handler does the first
    // paint.
    wl_surface_commit(overlay->Surface);
    overlays_.push_back(std::move(overlay));
  }
  if (overlays_.empty()) {
    *problem = "the compositor has no outputs to choose the area on";
    return false;
  }
  return true;
}

// Covers every overlay, not just the one under the pointer, as the rectangle may cross outputs and
// must vanish from one it has left. Motions that arrive while a frame is awaited merge into one
// paint of the latest state.
void Chooser::PaintAll() {
  for (auto& overlay : overlays_) {
    overlay->Dirty = true;
    if (!overlay->Frame) Paint(*overlay);
  }
}

void Chooser::Paint(Overlay& overlay) {
  if (done_ || overlay.Width <= 0 || overlay.Height <= 0) return;
  size_t free = overlay.Buffers.size();
  for (size_t i = 0; i < overlay.Buffers.size(); ++i) {
    if (!overlay.Busy[i]) free = i;
  }
  // Dirty stays set on this return, which is what makes the buffer listener paint later.
  if (free == overlay.Buffers.size()) return;  // drawn when one comes back
  ShmBuffer& buffer = overlay.Buffers[free];
  if (!buffer.Handle()) {
    std::string problem;
    if (!buffer.Create(connection_.Shm(), WL_SHM_FORMAT_ARGB8888, overlay.Width, overlay.Height,
                       overlay.Width * 4, &problem)) {
      Finish(WaylandGesture::Kind::Failed, problem);
      return;
    }
    wl_buffer_add_listener(buffer.Handle(), &kBufferListener, &overlay);
  }
  const int32_t w = overlay.Width, h = overlay.Height;
  // Redrawn in full each time: the buffers take turns, so this one may still hold an older
  // rectangle.
  for (int32_t y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(buffer.MutableRow(y));
    std::fill(row, row + w, kDim);
  }
  // Fills the output-local box [x0, x1) x [y0, y1), cut to the buffer.
  const auto fill = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t pixel) {
    x0 = std::max<int64_t>(x0, 0), y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, w), y1 = std::min<int64_t>(y1, h);
    for (int64_t y = y0; y < y1; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(buffer.MutableRow(static_cast<int32_t>(y)));
      // The std::max makes the range empty, not reversed, for a box off the left edge: x from -100
      // to -50 is cut to 0 and -50, and then nothing is filled.
      std::fill(row + x0, row + std::max(x0, x1), pixel);
    }
  };
  // The same test as in Button, so a rectangle shows only when a release at this point would give
  // Dragged.
  if (pressed_ && !IsClick(gesture_.Down, at_)) {
    const ScreenBox box = DragBox(gesture_.Down, at_);
    // In 64 bits, so that neither the subtraction nor the margins added below can overflow.
    const int64_t l = int64_t{box.Left} - overlay.Box.X, t = int64_t{box.Top} - overlay.Box.Y;
    const int64_t r = int64_t{box.Right} - overlay.Box.X, b = int64_t{box.Bottom} - overlay.Box.Y;
    // From the outside in, each smaller box overwriting the middle of the last. With l = 100,
    // column 97 ends up black, 98 white, 99 black, and the clear area starts at 100.
    for (int ring = kOutlineWidth; ring >= 1; --ring) {
      fill(l - ring, t - ring, r + ring, b + ring, ring == 2 ? kWhite : kBlack);
    }
    fill(l, t, r, b, kClear);
    // The size, below and right of the rectangle, kept on the output.
    const std::string text = DragSizeText(box);
    // Four columns a character: three of glyph and one of gap. Seven characters make a label of 7
    // * 8 + 2 * 4 = 64 by 10 + 8 = 18 pixels.
    const int64_t glyph_w = 4 * kGlyphScale, glyph_h = 5 * kGlyphScale;
    const int64_t label_w = static_cast<int64_t>(text.size()) * glyph_w + 2 * kLabelPadding;
    const int64_t label_h = glyph_h + 2 * kLabelPadding;
    // With w = 1920 and a label of 64, lx is at most 1856. The inner std::max keeps the upper
    // bound from falling below 0, which std::clamp does not allow, when the label is wider than
    // the output. Each overlay clamps for itself, so the label shows on outputs the rectangle does
    // not reach as well.
    const int64_t lx =
        std::clamp<int64_t>(r + kOutlineWidth + 2, 0, std::max<int64_t>(0, w - label_w));
    const int64_t ly =
        std::clamp<int64_t>(b + kOutlineWidth + 2, 0, std::max<int64_t>(0, h - label_h));
    fill(lx, ly, lx + label_w, ly + label_h, kBlack);
    for (size_t i = 0; i < text.size(); ++i) {
      const Glyph* glyph = GlyphOf(text[i]);
      if (!glyph) continue;
      const int64_t gx = lx + kLabelPadding + static_cast<int64_t>(i) * glyph_w;
      for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 3; ++column) {
          // The highest of the three bits is column 0: a row value of 5 (101) draws columns 0 and
          // 2 and skips column 1.
          if (!((glyph->Rows[row] >> (2 - column)) & 1)) continue;
          const int64_t px = gx + column * kGlyphScale, py = ly + kLabelPadding + row * kGlyphScale;
          fill(px, py, px + kGlyphScale, py + kGlyphScale, kWhite);
        }
      }
    }
  }
  wl_surface_attach(overlay.Surface, buffer.Handle(), 0, 0);
  wl_surface_damage(overlay.Surface, 0, 0, w, h);
  // A configure paints at once, perhaps while a frame is still awaited: that
  // callback is dropped here, or it would be left alive once this one is taken.
  if (overlay.Frame) wl_callback_destroy(overlay.Frame);
  // The request belongs to the next commit, so it has to come before it.
  overlay.Frame = wl_surface_frame(overlay.Surface);
  wl_callback_add_listener(overlay.Frame, &kFrameListener, &overlay);
  wl_surface_commit(overlay.Surface);
  overlay.Busy[free] = true;
  overlay.Dirty = false;
}

// Meant for one call per Chooser, as done_ and gesture_ are not reset. Every early return goes
// through Finish first, so the gesture carries Failed and a reason.
WaylandGesture Chooser::Run(const std::string& display_name) {
  std::string problem;
  if (!connection_.Open(display_name, &problem)) {
    Finish(WaylandGesture::Kind::Failed, problem);
    return gesture_;
  }
  wl_display* display = connection_.Display();
  registry_ = wl_display_get_registry(display);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The globals, then the seat's capabilities.
  if (!connection_.Roundtrip() || !connection_.Roundtrip()) {
    Finish(WaylandGesture::Kind::Failed,
           "lost the Wayland display " + display_name + " while choosing the area");
    return gesture_;
  }
  if (!layer_shell_ || !compositor_ || !connection_.Shm()) {
    Finish(WaylandGesture::Kind::Failed,
           "this compositor offers no overlay to choose the area on (zwlr_layer_shell_v1)");
    return gesture_;
  }
  // A keyboard is not required: without one, a right click still cancels.
  if (!(capabilities_ & WL_SEAT_CAPABILITY_POINTER)) {
    Finish(WaylandGesture::Kind::Failed, "the compositor has no pointer to choose the area with");
    return gesture_;
  }
  // The cursor comes first, since an enter event can arrive once an overlay is up, and SetCursor
  // then needs cursor_surface_.
  if (!MakeCursor() || !MakeOverlays(&problem)) {
    Finish(WaylandGesture::Kind::Failed,
           problem.empty() ? "cannot make the cursor of the area chooser" : problem);
    return gesture_;
  }
  while (!done_) {
    // Blocks until events arrive, with no time limit. A broken connection also ends the loop,
    // through the done_ that Finish sets.
    if (wl_display_dispatch(display) < 0) {
      Finish(WaylandGesture::Kind::Failed,
             "lost the Wayland display " + display_name + " while choosing the area");
    }
  }
  return gesture_;
}

}  // namespace

// The gesture is a copy, so it outlives the chooser, whose destructor runs on return and removes
// the overlays before the caller goes on.
WaylandGesture ChooseWaylandArea(const std::string& display_name) {
  Chooser chooser;
  WaylandGesture gesture = chooser.Run(display_name);
  return gesture;
}

}  // namespace glim
