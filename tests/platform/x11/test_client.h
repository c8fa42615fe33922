#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/color.h"

namespace glim::test {

// A small XCB client for the tests: windows with known titles, places and
// contents, properties, the pointer and selections. Everything it made goes
// away with it.
class TestClient {
 public:
  struct WindowSpec {
    std::string Title;
    bool SetNetWmName = true;    // _NET_WM_NAME (UTF8_STRING)
    bool SetWmName = true;       // WM_NAME (STRING)
    std::string WmNameOverride;  // WM_NAME when it should differ from Title
    int X = 0;
    int Y = 0;
    int Width = 100;
    int Height = 100;
    int BorderWidth = 0;
    RgbColor Color{200, 40, 10};
    std::function<RgbColor(int x, int y)> Pattern;  // content; Color when empty
    // The pattern is drawn once into the window, whose background is None,
    // and never again: what covers it and goes away leaves its pixels
    // there, as on a client that is slow to repaint.
    bool DrawnOnce = false;
    bool OverrideRedirect = false;
    bool Undecorated = false;  // asks the window manager for no frame
    bool Maximized = false;
    bool Dock = false;
    std::vector<uint32_t> StrutPartial;  // _NET_WM_STRUT_PARTIAL, 12 values
    bool Map = true;
  };

  explicit TestClient(const std::string& display);
  ~TestClient();
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  bool Ok() const;
  xcb_connection_t* Get() const { return c_; }
  xcb_window_t Root() const { return screen_->root; }
  xcb_atom_t Atom(const std::string& name);
  bool WindowManagerRuns();

  // Creates and maps the window, then waits until it is viewable, and when a
  // window manager runs, until it is framed (and maximized, if asked).
  xcb_window_t CreateWindow(const WindowSpec& spec);
  void Destroy(xcb_window_t window);
  bool Exists(xcb_window_t window);
  void Sync();

  // Polls `condition` until it holds or `timeout` passes.
  static bool WaitFor(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

  std::optional<std::vector<uint32_t>> Property32(xcb_window_t window, const std::string& name);
  void SetProperty32(xcb_window_t window, const std::string& name, xcb_atom_t type,
                     const std::vector<uint32_t>& values);
  // Root position of the window's inside top-left corner, and its size.
  struct Box {
    int Left, Top, Width, Height;
  };
  std::optional<Box> RootBox(xcb_window_t window);
  // The window's ancestor just below the root (its frame) with the border.
  std::optional<Box> TopLevelBox(xcb_window_t window);

  void WarpPointer(int x, int y);
  // Holds the pointer or the keyboard with a grab on the root, as another
  // program may; false when the server refused it.
  bool GrabPointer();
  bool GrabKeyboard();
  // The top-level windows whose WM_NAME is `name`, mapped or not.
  std::vector<xcb_window_t> TopLevelsNamed(const std::string& name);
  bool Viewable(xcb_window_t window);
  // Puts the pattern into `drawable` from (0, 0): again into a DrawnOnce
  // window that something exposed meanwhile.
  void PutPattern(xcb_drawable_t drawable, const std::function<RgbColor(int x, int y)>& pattern,
                  int width, int height);
  // A RandR monitor of no output at the root box `box`, as a desktop that
  // splits one screen would define it; false when the server refused it. The
  // server drops it again when this client disconnects.
  bool AddMonitor(const std::string& name, const Box& box, bool primary);
  void RemoveMonitor(const std::string& name);
  // Gives the window a cursor of its own: a `size` x `size` square of one
  // colour with its hot spot at (hot, hot).
  void SetSquareCursor(xcb_window_t window, int size, int hot, RgbColor color);
  // Sends a KeyPress and KeyRelease of the key that carries `keysym` to the
  // window (SendEvent), as a program typing into it would.
  bool SendKey(xcb_window_t window, uint32_t keysym);
  void Focus(xcb_window_t window);
  xcb_window_t SelectionOwner(const std::string& selection);
  // Takes the selection with a window of its own; returns that window.
  xcb_window_t TakeSelection(const std::string& selection);
  // Asks the selection's owner to convert it to `target` into `property` of
  // a window of this client (ConvertSelection). Returns the property the
  // owner reported (None for a refusal), or nothing when no answer came.
  // For MULTIPLE, `multiple_pairs` is put on the property first.
  struct Converted {
    xcb_window_t Window = XCB_WINDOW_NONE;
    xcb_atom_t Property = XCB_ATOM_NONE;
  };
  std::optional<Converted> ConvertSelection(const std::string& selection, const std::string& target,
                                            const std::string& property, xcb_timestamp_t time,
                                            const std::vector<uint32_t>& multiple_pairs = {});
  // The bytes of a property, and its type.
  std::optional<std::pair<xcb_atom_t, std::string>> PropertyBytes(xcb_window_t window,
                                                                  xcb_atom_t property);
  std::string AtomName(xcb_atom_t atom);
  // Asks the window manager to close a window (_NET_CLOSE_WINDOW).
  void RequestClose(xcb_window_t window);
  // Pixels of the root, read with plain GetImage; rows from the top.
  std::optional<std::vector<RgbColor>> ScreenPixels(int x, int y, int width, int height);
  std::optional<RgbColor> ScreenPixel(int x, int y);

 private:
  uint32_t PixelValue(RgbColor color) const;

  // Waits until the window manager no longer lists any of `windows`.
  void WaitUnmanaged(const std::vector<xcb_window_t>& windows);

  xcb_connection_t* c_ = nullptr;
  const xcb_screen_t* screen_ = nullptr;
  std::vector<xcb_window_t> windows_;  // top-level windows made and not destroyed
  uint32_t red_mask_ = 0xff0000, green_mask_ = 0xff00, blue_mask_ = 0xff;
  int bits_per_pixel_ = 32;
};

}  // namespace glim::test
