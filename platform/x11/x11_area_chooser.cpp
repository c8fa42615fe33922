/*
 * Lets the user drag out a rectangle or click a window on an X11 screen. The pointer and keyboard
 * are grabbed first, then the caller's hook runs, then four thin edge windows and a size label are
 * made, and an event loop moves them until the gesture ends. One scoped object owns the grabs and
 * server resources, and its destructor gives them back before a clicked window is looked up.
 * Failures come back as text in the selection's Problem.
 */
#include "platform/x11/x11_area_chooser.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "capture/pointer_drag.h"
#include "platform/x11/x11_reply.h"
#include "platform/x11/x11_windows.h"

namespace glim {

namespace {

constexpr xcb_keysym_t kKeyEscape = 0xff1b;
constexpr xcb_button_t kLeftButton = 1;
constexpr xcb_button_t kRightButton = 3;
// XC_crosshair in the core cursor font; the glyph after it is its mask.
constexpr uint16_t kCrosshairGlyph = 34;
// The outline is a white line between two black ones (a window of one pixel
// with a border of one), so that it shows on any picture.
constexpr int kOutlineWidth = 3;
constexpr int kLabelPadding = 3;
// A grab another program holds is waited out this long: a window manager
// holds the keyboard while the key that started glim is still down.
constexpr auto kGrabPatience = std::chrono::seconds(1);
constexpr auto kGrabRetry = std::chrono::milliseconds(50);

// Window positions are signed 16-bit numbers in the X protocol; a plain cast would wrap 40000 to a
// negative position, where the clamp gives 32767.
int16_t Coordinate(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}
// Window sizes are unsigned 16-bit numbers and the server refuses 0, so anything below 1 becomes
// 1.
uint16_t Extent(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 1, 65535)); }

// Sets only the problem text; the other fields keep the defaults of AreaSelection.
AreaSelection Failure(std::string problem) {
  AreaSelection failed;
  failed.Problem = std::move(problem);
  return failed;
}

// The key codes that carry Escape, from the keyboard mapping.
std::vector<xcb_keycode_t> EscapeKeys(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  // Both ends count, hence the + 1. X key codes lie within 8 to 255, so there are at most 248 and
  // the count fits the request's one byte.
  const int count = setup->max_keycode - setup->min_keycode + 1;
  const auto map =
      TakeReply(c, xcb_get_keyboard_mapping_reply,
                xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)));
  std::vector<xcb_keycode_t> keys;
  // An empty list means no key cancels; the right button still does.
  if (!map || map->keysyms_per_keycode == 0) return keys;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  const int length = xcb_get_keyboard_mapping_keysyms_length(map.get());
  for (int i = 0; i < length; ++i) {
    if (syms[i] == kKeyEscape) {
      // The table holds keysyms_per_keycode entries for each key code in turn: with 7 per code and
      // a lowest code of 8, entry 9 belongs to code 8 + 9 / 7 = 9. A key with Escape in two
      // columns is listed twice, which does no harm to a search.
      keys.push_back(static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode));
    }
  }
  return keys;
}

// What the user did with the pointer and keyboard.
struct Gesture {
  // Down and Up are both filled in only for Dragged and Clicked; a cancelled or lost gesture may
  // have neither.
  enum class Kind { Dragged, Clicked, Cancelled, Lost } What = Kind::Lost;
  CursorPoint Down;
  CursorPoint Up;
};

// The grabs, the crosshair and the windows of one choice; all of it is
// given back when it goes out of scope.
class Chooser {
 public:
  explicit Chooser(X11Connection& x) : x_(x), c_(x.Get()) {}
  Chooser(const Chooser&) = delete;
  Chooser& operator=(const Chooser&) = delete;
  ~Chooser();

  // Takes the pointer and the keyboard; false with the reason when it cannot.
  bool Grab(std::string* problem);
  // Makes the outline and label windows, unmapped.
  void MakeWindows();
  Gesture Run();

 private:
  // Busy is the one status worth another try; Lost means that no reply came at all.
  enum class GrabStatus { Held, Busy, Refused, Lost };
  GrabStatus GrabPointer();
  GrabStatus GrabKeyboard();
  static GrabStatus GrabStatusOf(uint8_t status);
  template <typename Attempt>
  GrabStatus Patiently(Attempt attempt);
  void Show(const ScreenBox& box);
  void Hide();
  void DrawLabel();
  xcb_window_t MakeWindow(uint32_t background, uint32_t border, uint32_t events);

  X11Connection& x_;
  xcb_connection_t* c_;
  // In the ids below, NONE means nothing to give back; the destructor goes by that and by the two
  // held flags, so it can run after a setup that stopped halfway.
  xcb_font_t cursor_font_ = XCB_NONE;
  xcb_cursor_t crosshair_ = XCB_NONE;
  bool pointer_held_ = false;
  bool keyboard_held_ = false;
  // The order must match the places table in Show, which is indexed alike.
  std::array<xcb_window_t, 4> edges_{};  // top, bottom, left, right
  xcb_window_t label_ = XCB_WINDOW_NONE;
  xcb_font_t label_font_ = XCB_NONE;
  xcb_gcontext_t label_gc_ = XCB_NONE;
  // The three label metrics are stand-by values, kept when the font opens but its query brings no
  // answer.
  int char_width_ = 6;
  int ascent_ = 11;
  int descent_ = 2;
  // Kept after Show so that an Expose event can repaint the label without the box.
  std::string label_text_;
  bool shown_ = false;
};

Chooser::~Chooser() {
  // The X server itself drops a client's windows, fonts and grabs when its connection ends, so a
  // dead connection needs no requests.
  if (!x_.Ok()) return;
  for (const xcb_window_t edge : edges_) {
    if (edge != XCB_WINDOW_NONE) xcb_destroy_window(c_, edge);
  }
  if (label_ != XCB_WINDOW_NONE) xcb_destroy_window(c_, label_);
  if (label_gc_ != XCB_NONE) xcb_free_gc(c_, label_gc_);
  if (label_font_ != XCB_NONE) xcb_close_font(c_, label_font_);
  if (keyboard_held_) xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
  if (pointer_held_) xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
  if (crosshair_ != XCB_NONE) xcb_free_cursor(c_, crosshair_);
  if (cursor_font_ != XCB_NONE) xcb_close_font(c_, cursor_font_);
  // The grabs are gone and the windows unmapped before glim reads the screen.
  (void)x_.Sync();
}

// Calls attempt at least once and repeats it only while the answer is Busy. The clock is checked
// after each try, so a grab that stays busy for the whole second, about 20 tries, comes back as
// Busy for the caller to report.
template <typename Attempt>
Chooser::GrabStatus Chooser::Patiently(Attempt attempt) {
  const auto deadline = std::chrono::steady_clock::now() + kGrabPatience;
  for (;;) {
    const GrabStatus status = attempt();
    if (status != GrabStatus::Busy || std::chrono::steady_clock::now() >= deadline) return status;
    std::this_thread::sleep_for(kGrabRetry);
  }
}

// What the server's answer to a pointer or keyboard grab means here.
Chooser::GrabStatus Chooser::GrabStatusOf(uint8_t status) {
  switch (status) {
    case XCB_GRAB_STATUS_SUCCESS:
      return GrabStatus::Held;
    case XCB_GRAB_STATUS_ALREADY_GRABBED:
    case XCB_GRAB_STATUS_FROZEN:
      return GrabStatus::Busy;
    // Among these are a window that is not viewable and a bad time stamp, which waiting is not
    // expected to cure.
    default:
      return GrabStatus::Refused;
  }
}

// The 0 turns owner events off, so pointer events are reported against the root window, even over
// glim's own windows, and do not reach the programs beneath. The asynchronous modes keep events
// flowing without a release after each one. With crosshair_ still NONE the cursor stays as it was.
Chooser::GrabStatus Chooser::GrabPointer() {
  const uint16_t events =
      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
  const auto reply =
      TakeReply(c_, xcb_grab_pointer_reply,
                xcb_grab_pointer(c_, 0, x_.Root(), events, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                 XCB_WINDOW_NONE, crosshair_, XCB_CURRENT_TIME));
  return reply ? GrabStatusOf(reply->status) : GrabStatus::Lost;
}

Chooser::GrabStatus Chooser::GrabKeyboard() {
  const auto reply = TakeReply(c_, xcb_grab_keyboard_reply,
                               xcb_grab_keyboard(c_, 0, x_.Root(), XCB_CURRENT_TIME,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  return reply ? GrabStatusOf(reply->status) : GrabStatus::Lost;
}

// Sets up the cursor first, because the pointer grab takes it as an argument, then takes the
// pointer and the keyboard. On failure the caller just drops the object: whatever was taken by
// then is on record for the destructor.
bool Chooser::Grab(std::string* problem) {
  // The crosshair comes from the core cursor font every X server has; without
  // it the grab keeps the cursor the user sees.
  cursor_font_ = xcb_generate_id(c_);
  static const char kCursorFont[] = "cursor";
  const auto open_cookie =
      xcb_open_font_checked(c_, cursor_font_, sizeof kCursorFont - 1, kCursorFont);
  // Opening a font brings no reply when it succeeds, so this cheap request is sent along for its
  // answer alone.
  const auto sync_cookie = xcb_get_input_focus(c_);
  // The round trip's answer comes after the open's error, if any: waiting
  // for the open ends with it.
  xcb_generic_error_t* error = nullptr;
  std::free(WaitForReply(c_, open_cookie.sequence, &error));
  const auto sync = TakeReply(c_, xcb_get_input_focus_reply, sync_cookie);
  if (error || !sync) {
    std::free(error);
    // The id names no open font now, and the destructor must not try to close it.
    cursor_font_ = XCB_NONE;
  } else {
    // The shape is drawn in black and its mask in white, so the cross shows on dark and light
    // pictures.
    crosshair_ = xcb_generate_id(c_);
    xcb_create_glyph_cursor(c_, crosshair_, cursor_font_, cursor_font_, kCrosshairGlyph,
                            kCrosshairGlyph + 1, 0, 0, 0, 0xffff, 0xffff, 0xffff);
  }
  // Fills in the reason and returns false, so that a failed grab can be reported in one return
  // statement. It is called only for a status other than Held, which leaves Lost for the default
  // case.
  const auto say = [&](GrabStatus status, const char* device) {
    switch (status) {
      case GrabStatus::Busy:
        *problem = std::string("cannot choose the area: another program holds the ") + device;
        break;
      case GrabStatus::Refused:
        *problem =
            std::string("cannot choose the area: the X server would not give glim the ") + device;
        break;
      default:
        *problem = "lost the display " + x_.DisplayName() + " while choosing the area";
        break;
    }
    return false;
  };
  const GrabStatus pointer = Patiently([this] { return GrabPointer(); });
  if (pointer != GrabStatus::Held) return say(pointer, "pointer");
  // Noted before the keyboard is tried: if that fails, the destructor still releases the pointer.
  pointer_held_ = true;
  const GrabStatus keyboard = Patiently([this] { return GrabKeyboard(); });
  if (keyboard != GrabStatus::Held) return say(keyboard, "keyboard");
  keyboard_held_ = true;
  return true;
}

// Override redirect keeps the window manager from framing or placing the window. The 1 by 1 size
// is a placeholder, since zero is not allowed, until Show gives the real one; the border of 1
// stays.
xcb_window_t Chooser::MakeWindow(uint32_t background, uint32_t border, uint32_t events) {
  const xcb_window_t window = xcb_generate_id(c_);
  // In the order of the value bits: back pixel, border pixel, override
  // redirect, save under, event mask.
  const uint32_t values[] = {background, border, 1, 1, events};
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, x_.Root(), 0, 0, 1, 1, 1,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                    XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                        XCB_CW_SAVE_UNDER | XCB_CW_EVENT_MASK,
                    values);
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof kX11ChooserWindowName - 1, kX11ChooserWindowName);
  return window;
}

void Chooser::MakeWindows() {
  const uint32_t white = x_.Screen().white_pixel;
  const uint32_t black = x_.Screen().black_pixel;
  // The server paints the edges from their background and border, so they ask for no events; the
  // label's text has to be redrawn by glim, hence its Expose mask.
  for (xcb_window_t& edge : edges_) edge = MakeWindow(white, black, 0);
  label_ = MakeWindow(black, black, XCB_EVENT_MASK_EXPOSURE);
  label_font_ = xcb_generate_id(c_);
  static const char kFixed[] = "fixed";
  const auto open_cookie = xcb_open_font_checked(c_, label_font_, sizeof kFixed - 1, kFixed);
  const auto query_cookie = xcb_query_font(c_, label_font_);
  // The query's answer comes after the open's error, if any.
  xcb_generic_error_t* error = nullptr;
  std::free(WaitForReply(c_, open_cookie.sequence, &error));
  const auto info = TakeReply(c_, xcb_query_font_reply, query_cookie);
  if (error) {
    // No text then; the outline still shows.
    std::free(error);
    label_font_ = XCB_NONE;
  } else {
    if (info) {
      // The widest glyph's advance is used, so the label is not too narrow for its text; at least
      // 1 guards against a font that reports 0.
      char_width_ = std::max<int>(1, info->max_bounds.character_width);
      ascent_ = info->font_ascent;
      descent_ = info->font_descent;
    }
    label_gc_ = xcb_generate_id(c_);
    const uint32_t gc_values[] = {white, black, label_font_};
    xcb_create_gc(c_, label_gc_, label_, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_FONT,
                  gc_values);
  }
  xcb_flush(c_);
}

// Moves the edges and the label to fit the box, maps them if they are hidden, and redraws the
// text. Run calls it for each motion that counts as a drag.
void Chooser::Show(const ScreenBox& box) {
  const int64_t left = box.Left, top = box.Top, right = box.Right, bottom = box.Bottom;
  const int64_t width = right - left, height = bottom - top;
  // Each edge's outer box (its border included) lies just outside the
  // rectangle: the pixels the user chose stay in sight.
  struct Place {
    int64_t X, Y, Width, Height;
  };
  // For a box from (100, 50) to (300, 150) the top edge is at (97, 47), 206 by 3, and the left one
  // at (97, 50), 3 by 100. The top and bottom edges cover the corners, so the side ones need only
  // the box's height.
  const Place places[4] = {
      {left - kOutlineWidth, top - kOutlineWidth, width + 2 * kOutlineWidth, kOutlineWidth},
      {left - kOutlineWidth, bottom, width + 2 * kOutlineWidth, kOutlineWidth},
      {left - kOutlineWidth, top, kOutlineWidth, height},
      {right, top, kOutlineWidth, height},
  };
  for (size_t i = 0; i < edges_.size(); ++i) {
    const Place& p = places[i];
    // X counts a window's size without its border, so 2 comes off each way: an outer 206 by 3 is
    // asked for as 204 by 1. The values must follow the order of the mask bits.
    const uint32_t values[] = {static_cast<uint32_t>(Coordinate(p.X)),
                               static_cast<uint32_t>(Coordinate(p.Y)), Extent(p.Width - 2),
                               Extent(p.Height - 2), XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c_, edges_[i],
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
  }
  if (label_font_ != XCB_NONE) {
    label_text_ = DragSizeText(box);
    const int64_t label_width =
        static_cast<int64_t>(label_text_.size()) * char_width_ + 2 * kLabelPadding;
    const int64_t label_height = ascent_ + descent_ + 2 * kLabelPadding;
    const ScreenSize screen{x_.Screen().width_in_pixels, x_.Screen().height_in_pixels};
    // Below and right of the rectangle, kept on the screen.
    const int64_t label_x = std::clamp<int64_t>(right + kOutlineWidth + 2, 0,
                                                std::max<int64_t>(0, screen.Width - label_width));
    const int64_t label_y = std::clamp<int64_t>(bottom + kOutlineWidth + 2, 0,
                                                std::max<int64_t>(0, screen.Height - label_height));
    const uint32_t values[] = {static_cast<uint32_t>(Coordinate(label_x)),
                               static_cast<uint32_t>(Coordinate(label_y)), Extent(label_width),
                               Extent(label_height), XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c_, label_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
  }
  // Mapped only after the first placing, so the windows do not flash up as dots in the screen's
  // corner.
  if (!shown_) {
    for (const xcb_window_t edge : edges_) xcb_map_window(c_, edge);
    if (label_font_ != XCB_NONE) xcb_map_window(c_, label_);
    shown_ = true;
  }
  DrawLabel();
  // Requests sit in xcb's buffer until flushed, and Run goes back to waiting for events next.
  xcb_flush(c_);
}

void Chooser::Hide() {
  if (!shown_) return;
  for (const xcb_window_t edge : edges_) xcb_unmap_window(c_, edge);
  // Unmapping a label that was never mapped, for want of a font, has no effect.
  xcb_unmap_window(c_, label_);
  shown_ = false;
  xcb_flush(c_);
}

void Chooser::DrawLabel() {
  if (!shown_ || label_font_ == XCB_NONE) return;
  // Zero width and height clear to the window's far edges. The text call paints only its own
  // character cells, so a longer earlier text could otherwise leave remains.
  xcb_clear_area(c_, 0, label_, 0, 0, 0, 0);
  // The request holds the text length in one byte, hence the cap of 255. Its y is the baseline, so
  // the ascent is added to the padding.
  xcb_image_text_8(c_, static_cast<uint8_t>(std::min<size_t>(label_text_.size(), 255)), label_,
                   label_gc_, kLabelPadding, static_cast<int16_t>(kLabelPadding + ascent_),
                   label_text_.data());
}

// Runs until a left button press and its release complete a gesture, Escape or the right button
// cancels it, or the connection fails. It relies on Grab for its input and on MakeWindows for the
// windows that Show moves.
Gesture Chooser::Run() {
  std::vector<xcb_keycode_t> escape = EscapeKeys(c_);
  Gesture gesture;
  bool pressed = false;
  for (;;) {
    XcbPtr<xcb_generic_event_t> event(xcb_wait_for_event(c_));
    // xcb_wait_for_event returns null only when the connection has failed.
    if (!event) {
      gesture.What = Gesture::Kind::Lost;
      return gesture;
    }
    // The top bit marks events sent by another client and is masked off. Protocol errors arrive
    // here as type 0 and fall to the default case.
    switch (event->response_type & 0x7f) {
      case XCB_KEY_PRESS: {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
        if (std::find(escape.begin(), escape.end(), key->detail) != escape.end()) {
          gesture.What = Gesture::Kind::Cancelled;
          return gesture;
        }
        break;
      }
      case XCB_BUTTON_PRESS: {
        const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event.get());
        if (press->detail == kRightButton) {
          gesture.What = Gesture::Kind::Cancelled;
          return gesture;
        }
        // A second left press during a drag, possible with more than one pointing device, leaves
        // the first corner where it is.
        if (press->detail == kLeftButton && !pressed) {
          pressed = true;
          gesture.Down = CursorPoint{press->root_x, press->root_y};
        }
        break;
      }
      case XCB_MOTION_NOTIFY: {
        const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event.get());
        if (!pressed) break;
        const CursorPoint at{motion->root_x, motion->root_y};
        // The same test decides at the release, so the outline shows just when letting go would
        // give a box; moving back near the start hides it again.
        if (IsClick(gesture.Down, at)) {
          Hide();
        } else {
          Show(DragBox(gesture.Down, at));
        }
        break;
      }
      case XCB_BUTTON_RELEASE: {
        const auto* release = reinterpret_cast<const xcb_button_release_event_t*>(event.get());
        // A release without a press seen here can come from a button already down when the grab
        // began.
        if (release->detail != kLeftButton || !pressed) break;
        gesture.Up = CursorPoint{release->root_x, release->root_y};
        gesture.What =
            IsClick(gesture.Down, gesture.Up) ? Gesture::Kind::Clicked : Gesture::Kind::Dragged;
        return gesture;
      }
      case XCB_EXPOSE:
        // The count tells how many more Expose events follow for this window; one redraw after the
        // last covers them all.
        if (reinterpret_cast<const xcb_expose_event_t*>(event.get())->count == 0) DrawLabel();
        xcb_flush(c_);
        break;
      // The server sends this event to every client, whatever its event masks.
      case XCB_MAPPING_NOTIFY:
        // A tool that types keys may remap a key code meanwhile.
        escape = EscapeKeys(c_);
        break;
      default:
        break;
    }
  }
}

}  // namespace

// The inner block bounds the chooser's life: its destructor must have run before the window lookup
// below, while the gesture outlives it.
AreaSelection ChooseX11Area(X11Connection& x,
                            const std::function<bool(std::string* problem)>& before_showing) {
  if (!x.Ok()) return Failure("cannot open display " + x.DisplayName());
  Gesture gesture;
  {
    Chooser chooser(x);
    std::string problem;
    if (!chooser.Grab(&problem)) return Failure(problem);
    // The hook runs with both grabs held and before any chooser window exists, so it can still see
    // the screen without the outline; returning false ends the choice with its reason.
    if (!before_showing(&problem)) return Failure(problem);
    chooser.MakeWindows();
    gesture = chooser.Run();
  }
  AreaSelection chosen;
  switch (gesture.What) {
    case Gesture::Kind::Dragged:
      chosen.Result = AreaSelection::Outcome::Dragged;
      chosen.Box = DragBox(gesture.Down, gesture.Up);
      break;
    case Gesture::Kind::Clicked:
      // The windows of the chooser are gone by now: the window found is the user's.
      chosen.Result = AreaSelection::Outcome::Clicked;
      // The release point is looked up, not the press point; IsClick has found the two close
      // enough to count as one.
      chosen.Window = FindClientAt(x, gesture.Up.X, gesture.Up.Y);
      break;
    case Gesture::Kind::Cancelled:
      chosen.Result = AreaSelection::Outcome::Cancelled;
      break;
    case Gesture::Kind::Lost:
      chosen = Failure("lost the display " + x.DisplayName() + " while choosing the area");
      break;
  }
  return chosen;
}

}  // namespace glim
