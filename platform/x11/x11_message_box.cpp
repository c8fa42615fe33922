/*
 * Shows a message window drawn with core X requests and blocks in its own event loop until a key,
 * the button or the window manager closes it. The font is measured first, because the window is
 * sized from its character metrics, and the one resulting layout serves both drawing and hit
 * testing. Painting happens only in answer to expose events, so the text and icon flag stay at
 * hand for the whole loop. The graphics context, window and font are released after the loop if
 * the connection still works.
 */
#include "platform/x11/x11_message_box.h"

#include <algorithm>
#include <cstring>

#include "platform/posix/message_lines.h"
#include "platform/x11/x11_reply.h"
#include "platform/x11/x11_windows.h"

namespace glim {

namespace {

constexpr int kMargin = 16;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kMinWidth = 220;
// ImageText8 draws at most 255 characters per request.
constexpr size_t kMaxTextRequest = 255;

// These are keysyms, not key codes: they are looked up in the server's keyboard mapping, since key
// codes differ between keyboards.
constexpr uint32_t kKeyReturn = 0xff0d;
constexpr uint32_t kKeyKeypadEnter = 0xff8d;
constexpr uint32_t kKeyEscape = 0xff1b;

// ICCCM WM_SIZE_HINTS: flags, then x, y, width, height, min, max, ... (18 CARD32).
constexpr uint32_t kHintProgramPosition = 1u << 2;
constexpr uint32_t kHintMinSize = 1u << 4;
constexpr uint32_t kHintMaxSize = 1u << 5;

// The defaults let the layout work without a font: the box then still has a frame, an outlined
// button and working keys, but no text.
struct FontMetrics {
  xcb_font_t Font = XCB_NONE;  // none when the server has no "fixed" font
  int CharWidth = 6;
  int Ascent = 11;
  int Descent = 2;
  int LineHeight() const { return Ascent + Descent + 2; }
};

// Sends the open and the query together, so both cost a single wait. If the open fails, the
// default metrics come back with no font; if only the query fails, the font is kept with the
// default metrics.
FontMetrics OpenFixedFont(xcb_connection_t* c) {
  FontMetrics metrics;
  const xcb_font_t font = xcb_generate_id(c);
  static const char kName[] = "fixed";
  const auto open_cookie = xcb_open_font_checked(c, font, sizeof kName - 1, kName);
  const auto query_cookie = xcb_query_font(c, font);
  // The query's answer comes after the open's error, if any: waiting for the
  // open ends with it.
  xcb_generic_error_t* error = nullptr;
  std::free(WaitForReply(c, open_cookie.sequence, &error));
  // Taken before the error is looked at, so that the query's answer does not stay queued in XCB
  // when the open has failed.
  const auto info = TakeReply(c, xcb_query_font_reply, query_cookie);
  if (error) {
    std::free(error);
    return metrics;
  }
  if (info) {
    // The widest glyph sets the cell, and at least 1 keeps the widths computed from it positive.
    metrics.CharWidth = std::max<int>(1, info->max_bounds.character_width);
    metrics.Ascent = info->font_ascent;
    metrics.Descent = info->font_descent;
  }
  metrics.Font = font;
  return metrics;
}

// The keysyms of the keys that close the box, found in the keyboard mapping.
struct ClosingKeys {
  // Syms holds PerCode entries for each key code, starting with those of Min.
  xcb_keycode_t Min = 0;
  uint8_t PerCode = 0;
  std::vector<xcb_keysym_t> Syms;

  // Looks through all the keysyms of the key, so modifiers make no difference. With Min 8 and
  // PerCode 7, code 36 owns entries 196 to 202. A mapping that could not be read has PerCode 0 and
  // closes on no key.
  bool Closes(xcb_keycode_t code) const {
    if (code < Min || PerCode == 0) return false;
    const size_t first = static_cast<size_t>(code - Min) * PerCode;
    for (size_t i = first; i < first + PerCode && i < Syms.size(); ++i) {
      if (Syms[i] == kKeyReturn || Syms[i] == kKeyKeypadEnter || Syms[i] == kKeyEscape) {
        return true;
      }
    }
    return false;
  }
};

ClosingKeys ReadKeyboard(xcb_connection_t* c) {
  ClosingKeys keys;
  const xcb_setup_t* setup = xcb_get_setup(c);
  keys.Min = setup->min_keycode;
  // Both ends count: codes 8 to 255 make 248, which still fits the request's 8-bit count.
  const int count = setup->max_keycode - setup->min_keycode + 1;
  const auto map =
      TakeReply(c, xcb_get_keyboard_mapping_reply,
                xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)));
  if (!map) return keys;
  keys.PerCode = map->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  keys.Syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map.get()));
  return keys;
}

struct Layout {
  int Width = 0;
  int Height = 0;
  int TextLeft = 0;
  int ButtonLeft = 0;
  int ButtonTop = 0;

  // The right and bottom edges are exclusive, so the area is exactly 80 by 26 pixels, the same as
  // the outline Draw makes.
  bool InButton(int x, int y) const {
    return x >= ButtonLeft && x < ButtonLeft + kButtonWidth && y >= ButtonTop &&
           y < ButtonTop + kButtonHeight;
  }
};

// Three lines of at most 40 characters with an icon and the default metrics give TextLeft 64,
// width 64 + 240 + 16 = 320 and height 16 + 45 + 16 + 26 + 16 = 119. The button then starts at
// (120, 77).
Layout LayOut(const std::vector<std::string>& lines, const FontMetrics& font, bool icon,
              ScreenSize screen) {
  Layout layout;
  size_t longest = 0;
  for (const auto& line : lines) longest = std::max(longest, line.size());
  layout.TextLeft = kMargin + (icon ? kIconSize + kMargin : 0);
  // 64-bit arithmetic keeps very long texts from overflowing before the size is cut to the screen.
  const int64_t text_width = static_cast<int64_t>(longest) * font.CharWidth;
  const int64_t text_height = static_cast<int64_t>(lines.size()) * font.LineHeight();
  const int64_t width = std::max<int64_t>(kMinWidth, layout.TextLeft + text_width + kMargin);
  const int64_t body = std::max<int64_t>(text_height, icon ? kIconSize : 0);
  const int64_t height = kMargin + body + kMargin + kButtonHeight + kMargin;
  // A box never grows past the screen (or the 16-bit limit of a window).
  const int64_t max_width = screen.Width > 0 ? screen.Width : 0x7fff;
  const int64_t max_height = screen.Height > 0 ? screen.Height : 0x7fff;
  layout.Width = static_cast<int>(std::min(width, max_width));
  layout.Height = static_cast<int>(std::min(height, max_height));
  layout.ButtonLeft = (layout.Width - kButtonWidth) / 2;
  // Measured up from the final height, so a box cut to the screen keeps its button and loses lines
  // of text instead.
  layout.ButtonTop = layout.Height - kMargin - kButtonHeight;
  return layout;
}

// Here y is the baseline, not the top. A text of 600 bytes goes out as pieces of 255, 255 and 90,
// each starting where the previous one ended: with 6-pixel characters at x, x + 1530 and x + 3060.
void DrawText(xcb_connection_t* c, xcb_window_t window, xcb_gcontext_t gc, int x, int y,
              const std::string& text, int char_width) {
  for (size_t start = 0; start < text.size(); start += kMaxTextRequest) {
    const size_t n = std::min(kMaxTextRequest, text.size() - start);
    const int left = x + static_cast<int>(start) * char_width;
    // Coordinates in the request are signed 16-bit; a larger value would wrap round to the left.
    if (left > 0x7fff) return;
    xcb_image_text_8(c, static_cast<uint8_t>(n), window, gc, static_cast<int16_t>(left),
                     static_cast<int16_t>(y), text.data() + start);
  }
}

void Draw(xcb_connection_t* c, xcb_window_t window, xcb_gcontext_t gc,
          const std::vector<std::string>& lines, const FontMetrics& font, const Layout& layout,
          bool icon) {
  if (icon) {
    // The last point repeats the first because PolyLine does not close a figure by itself.
    const xcb_point_t triangle[] = {{kMargin + kIconSize / 2, kMargin},
                                    {kMargin + kIconSize, kMargin + kIconSize - 2},
                                    {kMargin, kMargin + kIconSize - 2},
                                    {kMargin + kIconSize / 2, kMargin}};
    xcb_poly_line(c, XCB_COORD_MODE_ORIGIN, window, gc, 4, triangle);
    if (font.Font != XCB_NONE) {
      DrawText(c, window, gc, kMargin + (kIconSize - font.CharWidth) / 2, kMargin + kIconSize - 6,
               "!", font.CharWidth);
    }
  }
  if (font.Font != XCB_NONE) {
    int y = kMargin + font.Ascent;
    for (const auto& line : lines) {
      // Reached only when the height was cut to the screen; the remaining lines would run into the
      // button.
      if (y > layout.ButtonTop) break;
      DrawText(c, window, gc, layout.TextLeft, y, line, font.CharWidth);
      y += font.LineHeight();
    }
  }
  // X outlines cover one pixel more than the given width and height, so 79 by 25 draws 80 by 26.
  const xcb_rectangle_t button{static_cast<int16_t>(layout.ButtonLeft),
                               static_cast<int16_t>(layout.ButtonTop), kButtonWidth - 1,
                               kButtonHeight - 1};
  xcb_poly_rectangle(c, window, gc, 1, &button);
  if (font.Font != XCB_NONE) {
    DrawText(c, window, gc, layout.ButtonLeft + (kButtonWidth - 2 * font.CharWidth) / 2,
             layout.ButtonTop + (kButtonHeight + font.Ascent - font.Descent) / 2, "OK",
             font.CharWidth);
  }
  // The event loop blocks next, and the requests could otherwise sit in XCB's buffer meanwhile.
  xcb_flush(c);
}

void SetText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
             const std::string& text) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                      static_cast<uint32_t>(text.size()), text.data());
}

}  // namespace

// Font, screen size and keyboard are queried before the window exists, because its size, its
// position and the key handling depend on the answers.
bool ShowX11MessageBox(X11Connection& x, const std::string& text, const std::string& caption,
                       MessageIcon icon) {
  if (!x.Ok()) return false;
  xcb_connection_t* c = x.Get();
  const X11Atoms& atoms = x.Atoms();
  const std::vector<std::string> lines = SplitMessageLines(text);
  const bool warning = icon == MessageIcon::Warning;
  const FontMetrics font = OpenFixedFont(c);
  const ScreenSize screen = ReadScreenSize(x);
  const Layout layout = LayOut(lines, font, warning, screen);
  ClosingKeys keys = ReadKeyboard(c);

  const xcb_window_t window = xcb_generate_id(c);
  // The values must follow the order of the mask bits: the background pixel comes before the event
  // mask.
  const uint32_t values[] = {x.Screen().white_pixel,
                             XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                 XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                 XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  // Centres the box: 320 pixels on a 1920-pixel screen start at 800. An unknown screen size of 0
  // would give a negative result and ends at 0.
  const int left = std::max(0, (screen.Width - layout.Width) / 2);
  const int top = std::max(0, (screen.Height - layout.Height) / 2);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.Root(), static_cast<int16_t>(left),
                    static_cast<int16_t>(top), static_cast<uint16_t>(layout.Width),
                    static_cast<uint16_t>(layout.Height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  // The properties are all set before the window is mapped, since window managers read them when
  // it is.
  SetText(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, caption);
  SetText(c, window, atoms.NetWmName, atoms.Utf8String, caption);
  // WM_CLASS is two strings, each with its own terminator. sizeof counts the literal's final one
  // too, which makes 10 bytes.
  static const char kClass[] = "glim\0Glim";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      sizeof kClass, kClass);
  // With this protocol announced, the window manager asks for the close by a client message, which
  // the loop handles, instead of cutting the connection.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.WmProtocols, XCB_ATOM_ATOM, 32, 1,
                      &atoms.WmDeleteWindow);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.NetWmWindowType, XCB_ATOM_ATOM, 32, 1,
                      &atoms.NetWmWindowTypeDialog);
  uint32_t hints[18] = {};
  hints[0] = kHintProgramPosition | kHintMinSize | kHintMaxSize;
  hints[1] = static_cast<uint32_t>(left);
  hints[2] = static_cast<uint32_t>(top);
  // Equal minimum and maximum sizes ask the window manager not to resize the box, as the layout is
  // computed only once.
  hints[5] = hints[7] = static_cast<uint32_t>(layout.Width);
  hints[6] = hints[8] = static_cast<uint32_t>(layout.Height);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  const uint32_t wm_hints[9] = {1u /* InputHint */, 1u /* takes input */};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                      wm_hints);

  const xcb_gcontext_t gc = xcb_generate_id(c);
  // Again in mask order. The font comes last so that it can be left out through the mask when
  // there is none.
  uint32_t gc_values[3] = {x.Screen().black_pixel, x.Screen().white_pixel, font.Font};
  xcb_create_gc(c, gc, window,
                XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | (font.Font != XCB_NONE ? XCB_GC_FONT : 0),
                gc_values);
  xcb_map_window(c, window);
  xcb_flush(c);

  bool closed = false;
  bool destroyed = false;
  // A click counts only when the press and the release both fall in the button, so dragging off it
  // cancels.
  bool pressed_in_button = false;
  while (!closed) {
    XcbPtr<xcb_generic_event_t> event(xcb_wait_for_event(c));
    if (!event) break;  // the connection is gone
    // The top bit marks events sent by another client, as the window manager's close message is;
    // without the mask they would match no case.
    switch (event->response_type & 0x7f) {
      case XCB_EXPOSE:
        // count tells how many expose events still follow; drawing everything once at the last
        // saves repeated redraws.
        if (reinterpret_cast<xcb_expose_event_t*>(event.get())->count == 0) {
          Draw(c, window, gc, lines, font, layout, warning);
        }
        break;
      case XCB_KEY_PRESS:
        closed = keys.Closes(reinterpret_cast<xcb_key_press_event_t*>(event.get())->detail);
        break;
      case XCB_BUTTON_PRESS: {
        const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event.get());
        pressed_in_button = press->detail == 1 && layout.InButton(press->event_x, press->event_y);
        break;
      }
      case XCB_BUTTON_RELEASE: {
        const auto* release = reinterpret_cast<xcb_button_release_event_t*>(event.get());
        // The server keeps the pointer grabbed from press to release, so a release outside the
        // window is still reported here and clears the flag.
        closed = pressed_in_button && release->detail == 1 &&
                 layout.InButton(release->event_x, release->event_y);
        pressed_in_button = false;
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event.get());
        // WmProtocols messages share one type; the first data item tells which protocol is meant.
        closed = message->window == window && message->type == atoms.WmProtocols &&
                 message->format == 32 && message->data.data32[0] == atoms.WmDeleteWindow;
        break;
      }
      case XCB_MAPPING_NOTIFY:
        // Tools that type keys may remap a key code while the box is up.
        keys = ReadKeyboard(c);
        break;
      case XCB_DESTROY_NOTIFY:
        // Once the window is gone, the cleanup below must not destroy it again.
        destroyed = closed =
            reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window == window;
        break;
      default:
        break;
    }
  }
  // On a broken connection no request can be sent, and the server by default frees a client's
  // resources when it disconnects.
  if (x.Ok()) {
    xcb_free_gc(c, gc);
    if (!destroyed) xcb_destroy_window(c, window);
    if (font.Font != XCB_NONE) xcb_close_font(c, font.Font);
    (void)x.Sync();
  }
  return true;
}

}  // namespace glim
