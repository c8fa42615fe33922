/*
 * Acts as an X11 client on its own xcb connection, so that tests can put up windows, selections,
 * monitors and input, and read back what the server shows. The constructor learns the root
 * window's pixel layout, which drawing and screen reading both rely on to convert colors. Requests
 * are only queued by xcb, so methods that change something usually end in Sync(), a round trip to
 * the server. The window manager works in its own time beyond that, and its effects are polled for
 * with WaitFor(). Windows from CreateWindow() are kept in windows_ until they are destroyed, at
 * the latest by the destructor.
 */
#include "tests/platform/x11/test_client.h"

#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace glim::test {

namespace {

// Owns a reply that xcb allocated with malloc and frees it at the end of the scope. A null pointer
// is fine and tests as false, which is how callers notice a failed request. Don't copy one: both
// copies would free the same memory.
template <typename T>
struct Freed {
  T* p;
  explicit Freed(T* value) : p(value) {}
  ~Freed() { std::free(p); }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// Counts the zero bits below the lowest set bit: 0x00ff00 gives 8. The test for a zero mask keeps
// the loop from running forever, and 0 is returned.
int MaskShift(uint32_t mask) {
  int s = 0;
  while (mask && !((mask >> s) & 1u)) ++s;
  return s;
}

}  // namespace

TestClient::TestClient(const std::string& display) {
  c_ = xcb_connect(display.c_str(), nullptr);
  // xcb_connect returns an object even when it fails, so the error has to be asked for. Returning
  // here leaves screen_ unset, which Ok() reports.
  if (xcb_connection_has_error(c_)) return;
  const xcb_setup_t* setup = xcb_get_setup(c_);
  screen_ = xcb_setup_roots_iterator(setup).data;
  // Depth and storage size differ: a pixel of depth 24 commonly takes 32 bits. Buffers have to be
  // laid out by the latter.
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
    if (f.data->depth == screen_->root_depth) bits_per_pixel_ = f.data->bits_per_pixel;
  }
  // The color masks belong to a visual, not to the screen, so the root's visual is searched for
  // among all depths.
  for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == screen_->root_visual) {
        red_mask_ = v.data->red_mask;
        green_mask_ = v.data->green_mask;
        blue_mask_ = v.data->blue_mask;
      }
    }
  }
}

TestClient::~TestClient() {
  // The next client may be given the same window ids: the window manager
  // must be done with these before they are reused.
  if (Ok() && !windows_.empty()) {
    for (xcb_window_t window : windows_) xcb_destroy_window(c_, window);
    Sync();
    WaitUnmanaged(windows_);
  }
  xcb_disconnect(c_);
}

// Polls the root's client list until none of the windows is in it. A list that is gone counts as
// done, and without a window manager there is nothing to wait for. A timeout passes silently, so
// returning is no proof that the windows were let go.
void TestClient::WaitUnmanaged(const std::vector<xcb_window_t>& windows) {
  if (!WindowManagerRuns()) return;
  WaitFor([&] {
    const auto list = Property32(Root(), "_NET_CLIENT_LIST");
    if (!list) return true;
    for (xcb_window_t window : windows) {
      if (std::find(list->begin(), list->end(), window) != list->end()) return false;
    }
    return true;
  });
}

bool TestClient::Ok() const { return screen_ && !xcb_connection_has_error(c_); }

// The 0 asks the server to create the atom if it doesn't exist yet, so XCB_ATOM_NONE comes back
// only when the request itself fails. Each call costs a round trip.
xcb_atom_t TestClient::Atom(const std::string& name) {
  Freed<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// A window manager that follows EWMH sets this property on the root window; on a bare server it is
// missing.
bool TestClient::WindowManagerRuns() {
  auto check = Property32(Root(), "_NET_SUPPORTING_WM_CHECK");
  return check && !check->empty();
}

// The server handles one connection's requests in order, so once this reply is here, everything
// sent before has been processed. The reply's content doesn't matter. Reactions of other clients,
// such as the window manager, may still be to come.
void TestClient::Sync() {
  Freed<xcb_get_input_focus_reply_t> reply(
      xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

// Tests the condition before the clock, so it runs at least once even with a zero timeout. The
// condition itself is not interrupted, and a slow one can overrun the deadline.
bool TestClient::WaitFor(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Scales each 8-bit channel to the width of its mask, rounding to nearest, and moves it into
// place. With the mask 0xf800, shift is 11 and max is 31, so 128 becomes (128 * 31 + 127) / 255 =
// 16, placed as 0x8000.
uint32_t TestClient::PixelValue(RgbColor color) const {
  auto channel = [](uint8_t value, uint32_t mask) {
    const int shift = MaskShift(mask);
    const uint32_t max = mask >> shift;
    return ((value * max + 127) / 255) << shift;
  };
  return channel(color.Red, red_mask_) | channel(color.Green, green_mask_) |
         channel(color.Blue, blue_mask_);
}

// Sets all properties before mapping, because the window manager reads them when it takes the
// window over. For a mapped window it then waits until the window shows and has stopped moving.
// Both waits may time out, and the window is returned all the same.
xcb_window_t TestClient::CreateWindow(const WindowSpec& spec) {
  const xcb_window_t window = xcb_generate_id(c_);
  uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT;
  // The server reads the values in the order of the mask's bits, lowest first: background pixel,
  // then override-redirect.
  const uint32_t values[] = {PixelValue(spec.Color), spec.OverrideRedirect ? 1u : 0u};
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, Root(), static_cast<int16_t>(spec.X),
                    static_cast<int16_t>(spec.Y), static_cast<uint16_t>(spec.Width),
                    static_cast<uint16_t>(spec.Height), static_cast<uint16_t>(spec.BorderWidth),
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, mask, values);
  // With no background the server doesn't repaint the window, so pixels drawn once at the end of
  // this method are not restored by it if they get lost.
  if (spec.Pattern && spec.DrawnOnce) {
    const uint32_t none = XCB_BACK_PIXMAP_NONE;
    xcb_change_window_attributes(c_, window, XCB_CW_BACK_PIXMAP, &none);
  } else if (spec.Pattern) {
    // The pattern is the window's background, so the server paints it with
    // no help from us whenever the window shows.
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    xcb_create_pixmap(c_, screen_->root_depth, pixmap, window, static_cast<uint16_t>(spec.Width),
                      static_cast<uint16_t>(spec.Height));
    PutPattern(pixmap, spec.Pattern, spec.Width, spec.Height);
    xcb_change_window_attributes(c_, window, XCB_CW_BACK_PIXMAP, &pixmap);
    // The server keeps the pixmap alive as long as the window uses it as background; only our id
    // for it goes away.
    xcb_free_pixmap(c_, pixmap);
  }
  if (spec.SetNetWmName) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_NAME"),
                        Atom("UTF8_STRING"), 8, static_cast<uint32_t>(spec.Title.size()),
                        spec.Title.data());
  }
  if (spec.SetWmName) {
    // The override lets the old and the new name property carry different texts.
    const std::string& name = spec.WmNameOverride.empty() ? spec.Title : spec.WmNameOverride;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(name.size()), name.data());
  }
  // USPosition, USSize and static gravity: the client lands where asked,
  // and the frame goes around it.
  uint32_t hints[18] = {};
  // The property has 18 words, flags first and gravity last. Words 5 to 16 stay zero, as no flag
  // announces them.
  hints[0] = 1u | 2u | (1u << 9);
  hints[1] = static_cast<uint32_t>(spec.X);
  hints[2] = static_cast<uint32_t>(spec.Y);
  hints[3] = static_cast<uint32_t>(spec.Width);
  hints[4] = static_cast<uint32_t>(spec.Height);
  hints[17] = XCB_GRAVITY_STATIC;
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  if (spec.Undecorated) {
    const uint32_t motif[5] = {2u /* decorations given */, 0, 0 /* none */, 0, 0};
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, Atom("_MOTIF_WM_HINTS"),
                        Atom("_MOTIF_WM_HINTS"), 32, 5, motif);
  }
  // Before mapping, a client may write this property itself to ask for its initial state.
  // Afterwards the window manager owns it.
  if (spec.Maximized) {
    const uint32_t state[2] = {Atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                               Atom("_NET_WM_STATE_MAXIMIZED_HORZ")};
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        2, state);
  }
  if (spec.Dock) {
    const uint32_t type = Atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &type);
  }
  if (!spec.StrutPartial.empty()) {
    SetProperty32(window, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL, spec.StrutPartial);
  }
  // Recorded before the early return below, so that unmapped windows get destroyed too.
  windows_.push_back(window);
  if (!spec.Map) {
    Sync();
    return window;
  }
  xcb_map_window(c_, window);
  Sync();
  // Override-redirect windows bypass the window manager and get no frame extents; waiting for
  // these would only run into the timeout.
  const bool managed = !spec.OverrideRedirect && WindowManagerRuns();
  WaitFor([&] {
    Freed<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
    // Viewable means that all ancestors are mapped as well, so a frame around the window has to be
    // up too.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    if (!managed) return true;
    // The window manager sets the frame extents, so their presence shows that it has dealt with
    // the window.
    if (!Property32(window, "_NET_FRAME_EXTENTS")) return false;
    if (!spec.Maximized) return true;
    auto state = Property32(window, "_NET_WM_STATE");
    if (!state) return false;
    const auto vert = Atom("_NET_WM_STATE_MAXIMIZED_VERT");
    const auto horz = Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    // Both directions have to be listed, as one alone means only half maximized.
    return std::count(state->begin(), state->end(), vert) &&
           std::count(state->begin(), state->end(), horz);
  });
  // The window manager may still move or resize it: wait until it rests.
  std::optional<Box> last;
  // Counts comparisons in a row that found the same box. Boxes A A B B B B give 0 1 0 1 2 3, so
  // four equal readings, 10 ms or more apart, end the wait. A failed reading starts the count
  // again.
  int still = 0;
  WaitFor([&] {
    const auto box = RootBox(window);
    const bool same = box && last && box->Left == last->Left && box->Top == last->Top &&
                      box->Width == last->Width && box->Height == last->Height;
    still = same ? still + 1 : 0;
    last = box;
    return still >= 3;
  });
  // Drawn only now, because an unmapped window keeps no pixels and a resize may discard them.
  if (spec.Pattern && spec.DrawnOnce) {
    PutPattern(window, spec.Pattern, spec.Width, spec.Height);
    Sync();
  }
  return window;
}

// Sends the picture in strips of about 60000 bytes, since the length of an X request is limited. A
// width of 800 at 32 bits gives a stride of 3200 and 18 rows per strip; 100 rows then go out as
// five full strips and one of 10. A row longer than that limit still goes out, one at a time.
void TestClient::PutPattern(xcb_drawable_t drawable,
                            const std::function<RgbColor(int x, int y)>& pattern, int width,
                            int height) {
  const xcb_gcontext_t gc = xcb_generate_id(c_);
  xcb_create_gc(c_, gc, drawable, 0, nullptr);
  const int bytes = bits_per_pixel_ / 8;
  // Rows are padded to a multiple of four bytes: 5 pixels of 2 bytes take 12 bytes, not 10.
  const size_t stride = (static_cast<size_t>(width) * bytes + 3) / 4 * 4;
  const int strip = std::max(1, static_cast<int>(60000 / stride));
  for (int y0 = 0; y0 < height; y0 += strip) {
    const int rows = std::min(strip, height - y0);
    std::vector<uint8_t> data(stride * rows);
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < width; ++x) {
        // The pattern is asked with coordinates of the whole picture, not of the strip; otherwise
        // it would start over in every strip.
        const uint32_t v = PixelValue(pattern(x, y0 + y));
        std::memcpy(&data[y * stride + x * bytes], &v, bytes);  // little-endian server
      }
    }
    xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc, static_cast<uint16_t>(width),
                  static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y0), 0, screen_->root_depth,
                  static_cast<uint32_t>(data.size()), data.data());
  }
  xcb_free_gc(c_, gc);
}

// Forgets the window as well, so that the destructor doesn't destroy an id that is gone, then
// waits for the window manager to drop it.
void TestClient::Destroy(xcb_window_t window) {
  xcb_destroy_window(c_, window);
  Sync();
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
  WaitUnmanaged({window});
}

// Asking for the geometry of a destroyed window yields an error and no reply. A broken connection
// also reads as false.
bool TestClient::Exists(xcb_window_t window) {
  xcb_generic_error_t* error = nullptr;
  Freed<xcb_get_geometry_reply_t> reply(
      xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), &error));
  std::free(error);
  return static_cast<bool>(reply);
}

// Tells a missing property from an empty one: nullopt for missing, failed or not in 32-bit format,
// an empty vector for no values. The limit of 1 << 16 counts 32-bit units, so longer properties
// are cut off there.
std::optional<std::vector<uint32_t>> TestClient::Property32(xcb_window_t window,
                                                            const std::string& name) {
  Freed<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
      nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32) return std::nullopt;
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.p));
  // The value length is in bytes, hence the division by 4.
  return std::vector<uint32_t>(data, data + xcb_get_property_value_length(reply.p) / 4);
}

void TestClient::SetProperty32(xcb_window_t window, const std::string& name, xcb_atom_t type,
                               const std::vector<uint32_t>& values) {
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, Atom(name), type, 32,
                      static_cast<uint32_t>(values.size()), values.data());
  Sync();
}

// Gives the window's inner area in root coordinates. The geometry's own x and y are relative to
// the parent, which is the frame once a window manager has put one around it, so the origin is
// translated instead. The window may vanish between the two requests, so both replies are checked.
std::optional<TestClient::Box> TestClient::RootBox(xcb_window_t window) {
  xcb_generic_error_t* error = nullptr;
  Freed<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), &error));
  std::free(error);
  error = nullptr;
  Freed<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(
      c_, xcb_translate_coordinates(c_, window, Root(), 0, 0), &error));
  std::free(error);
  if (!geometry || !position) return std::nullopt;
  return Box{position->dst_x, position->dst_y, geometry->width, geometry->height};
}

// Climbs from parent to parent until it reaches a child of the root, which for a framed window is
// the frame, and measures that with its borders: a width of 100 with a border of 2 gives 104. The
// depth limit ends the walk if the tree keeps changing. The root itself has no parent and yields
// nullopt.
std::optional<TestClient::Box> TestClient::TopLevelBox(xcb_window_t window) {
  for (int depth = 0; depth < 32; ++depth) {
    Freed<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
    if (!tree) return std::nullopt;
    if (tree->parent == Root()) {
      Freed<xcb_get_geometry_reply_t> g(
          xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
      if (!g) return std::nullopt;
      return Box{g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
    }
    window = tree->parent;
  }
  return std::nullopt;
}

// With no source window and the root as destination, x and y are absolute positions rather than
// offsets.
void TestClient::WarpPointer(int x, int y) {
  xcb_warp_pointer(c_, XCB_NONE, Root(), 0, 0, 0, 0, static_cast<int16_t>(x),
                   static_cast<int16_t>(y));
  Sync();
}

bool TestClient::GrabPointer() {
  Freed<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(
      c_,
      xcb_grab_pointer(c_, 0, Root(), XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                       XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
      nullptr));
  // A reply also comes when the grab is refused, for instance because another client holds one, so
  // the status decides. A grab lasts at the latest until the connection closes.
  return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

bool TestClient::GrabKeyboard() {
  Freed<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
      c_,
      xcb_grab_keyboard(c_, 0, Root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
      nullptr));
  return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

// Looks only at direct children of the root, so a client inside a frame is not found. All requests
// go out before the first reply is read, which saves a round trip per window. An empty name
// matches windows without a WM_NAME string.
std::vector<xcb_window_t> TestClient::TopLevelsNamed(const std::string& name) {
  std::vector<xcb_window_t> found;
  Freed<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, Root()), nullptr));
  if (!tree) return found;
  const xcb_window_t* children = xcb_query_tree_children(tree.p);
  const int count = xcb_query_tree_children_length(tree.p);
  std::vector<xcb_get_property_cookie_t> cookies;
  for (int i = 0; i < count; ++i) {
    // Asks for at least one byte more than the name has, so that a longer title can't pass for it.
    // For "glim" that is 2 words, and "glimmer" comes back with 7 bytes and differs.
    cookies.push_back(xcb_get_property(c_, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0,
                                       static_cast<uint32_t>(name.size() / 4 + 1)));
  }
  for (int i = 0; i < count; ++i) {
    Freed<xcb_get_property_reply_t> value(xcb_get_property_reply(c_, cookies[i], nullptr));
    // The window may have been destroyed since the tree was read.
    if (!value) continue;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(value.p));
    if (std::string(bytes, xcb_get_property_value_length(value.p)) == name) {
      found.push_back(children[i]);
    }
  }
  return found;
}

bool TestClient::Viewable(xcb_window_t window) {
  Freed<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

namespace {

// RRSetMonitor and RRDeleteMonitor, written out: libxcb 1.15 sizes the
// SetMonitor request wrongly and the server closes the connection.
constexpr uint8_t kRandrSetMonitor = 43;
constexpr uint8_t kRandrDeleteMonitor = 44;

// Sends a request whose bytes the caller has laid out, with the minor opcode already in byte 1. In
// raw mode xcb doesn't complete the header, so the major opcode and the length are filled in here.
// The length counts 4-byte words, header included: the 32 bytes of a monitor request give 8. The
// size therefore has to be a multiple of 4.
bool SendRandrRequest(xcb_connection_t* c, void* request, size_t size) {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  if (randr == nullptr || !randr->present) return false;
  auto* header = static_cast<uint8_t*>(request);
  header[0] = randr->major_opcode;
  const uint16_t words = static_cast<uint16_t>(size / 4);
  std::memcpy(header + 2, &words, 2);
  iovec part{request, size};
  xcb_protocol_request_t what{1, &xcb_randr_id, header[1], 1};
  const xcb_void_cookie_t cookie{
      xcb_send_request(c, XCB_REQUEST_CHECKED | XCB_REQUEST_RAW, &part, &what)};
  // Waits for the server's verdict, so the request has taken effect or failed by the time this
  // returns.
  xcb_generic_error_t* error = xcb_request_check(c, cookie);
  std::free(error);
  return error == nullptr;
}

}  // namespace

bool TestClient::AddMonitor(const std::string& name, const Box& box, bool primary) {
  // Announces the RandR version this client speaks before it uses a request from 1.5.
  free(xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 5), nullptr));
  // Matches the request's layout on the wire, so neither the order nor the sizes of the fields may
  // change. The outputs count stays 0: the monitor is a plain rectangle with no output behind it.
  struct __attribute__((packed)) {
    uint8_t major, minor;
    uint16_t length;
    uint32_t window, name;
    uint8_t primary, automatic;
    uint16_t outputs;
    int16_t x, y;
    uint16_t width, height;
    uint32_t width_mm, height_mm;
  } request{};
  request.minor = kRandrSetMonitor;
  request.window = Root();
  request.name = Atom(name);
  request.primary = primary ? 1 : 0;
  request.x = static_cast<int16_t>(box.Left);
  request.y = static_cast<int16_t>(box.Top);
  request.width = static_cast<uint16_t>(box.Width);
  request.height = static_cast<uint16_t>(box.Height);
  // Four pixels per millimeter, so 1920 pixels become 480 mm, or roughly 100 dpi.
  request.width_mm = box.Width / 4;
  request.height_mm = box.Height / 4;
  return SendRandrRequest(c_, &request, sizeof request);
}

// The outcome is ignored, so removing a monitor that doesn't exist does no harm.
void TestClient::RemoveMonitor(const std::string& name) {
  struct __attribute__((packed)) {
    uint8_t major, minor;
    uint16_t length;
    uint32_t window, name;
  } request{};
  request.minor = kRandrDeleteMonitor;
  request.window = Root();
  request.name = Atom(name);
  (void)SendRandrRequest(c_, &request, sizeof request);
}

// Gives the window a solid square cursor with its hotspot at (hot, hot). Multiplying by 257
// stretches 8 bits to the 16 that X colors use: 255 becomes 65535. The background color is never
// seen, as every bit of the shape is set.
void TestClient::SetSquareCursor(xcb_window_t window, int size, int hot, RgbColor color) {
  const xcb_pixmap_t bits = xcb_generate_id(c_);
  xcb_create_pixmap(c_, 1, bits, Root(), static_cast<uint16_t>(size), static_cast<uint16_t>(size));
  const xcb_gcontext_t gc = xcb_generate_id(c_);
  const uint32_t one = 1;
  xcb_create_gc(c_, gc, bits, XCB_GC_FOREGROUND, &one);
  const xcb_rectangle_t all{0, 0, static_cast<uint16_t>(size), static_cast<uint16_t>(size)};
  // A new pixmap has undefined contents, so each bit has to be set explicitly.
  xcb_poly_fill_rectangle(c_, bits, gc, 1, &all);
  const xcb_cursor_t cursor = xcb_generate_id(c_);
  // The same all-ones bitmap is both the shape and the mask.
  xcb_create_cursor(c_, cursor, bits, bits, static_cast<uint16_t>(color.Red * 257),
                    static_cast<uint16_t>(color.Green * 257),
                    static_cast<uint16_t>(color.Blue * 257), 0, 0, 0, static_cast<uint16_t>(hot),
                    static_cast<uint16_t>(hot));
  xcb_change_window_attributes(c_, window, XCB_CW_CURSOR, &cursor);
  // The window keeps using the cursor after our id for it is freed.
  xcb_free_cursor(c_, cursor);
  xcb_free_gc(c_, gc);
  xcb_free_pixmap(c_, bits);
  Sync();
}

// Finds a keycode that carries the keysym and sends a press and a release straight to the window,
// whatever has the focus. No modifiers are set, so a symbol that needs Shift arrives as its bare
// key. True means that the events were sent, not that anyone handled them.
bool TestClient::SendKey(xcb_window_t window, uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c_);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  Freed<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
      c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<uint8_t>(count)), nullptr));
  if (!map) return false;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.p);
  const int total = xcb_get_keyboard_mapping_keysyms_length(map.p);
  xcb_keycode_t code = 0;
  // The table holds keysyms_per_keycode entries for each keycode in turn. With 7 per keycode and a
  // lowest keycode of 8, entry 210 belongs to keycode 38. Valid keycodes start at 8, so 0 can mean
  // not found.
  for (int i = 0; i < total && code == 0; ++i) {
    if (syms[i] == keysym)
      code = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
  }
  if (code == 0) return false;
  for (uint8_t type : {uint8_t{XCB_KEY_PRESS}, uint8_t{XCB_KEY_RELEASE}}) {
    xcb_key_press_event_t event{};
    event.response_type = type;
    event.detail = code;
    event.root = Root();
    event.event = window;
    event.child = XCB_WINDOW_NONE;
    event.same_screen = 1;
    xcb_send_event(c_, 0, window,
                   type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                   reinterpret_cast<const char*>(&event));
  }
  Sync();
  return true;
}

// The window has to be viewable, or the server refuses. If it stops being so later, the focus
// passes to its parent.
void TestClient::Focus(xcb_window_t window) {
  xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
  Sync();
}

xcb_window_t TestClient::SelectionOwner(const std::string& selection) {
  Freed<xcb_get_selection_owner_reply_t> reply(
      xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, Atom(selection)), nullptr));
  return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
}

// Makes an invisible window the owner of the selection. ICCCM wants a real server time for this,
// and appending nothing to a property gets one: the value stays as it is, but the server still
// reports the change with its time. The window is not in windows_ and lives until the connection
// closes.
xcb_window_t TestClient::TakeSelection(const std::string& selection) {
  const xcb_window_t window = xcb_generate_id(c_);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, Root(), 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  xcb_change_property(c_, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                      nullptr);
  // The wait below blocks, so the requests have to be on their way first.
  xcb_flush(c_);
  xcb_timestamp_t time = XCB_CURRENT_TIME;
  while (xcb_generic_event_t* event = xcb_wait_for_event(c_)) {
    // The top bit marks events sent by other clients and is masked out of the type.
    const bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
    if (found) time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
    std::free(event);
    if (found) break;
  }
  xcb_set_selection_owner(c_, window, Atom(selection), time);
  Sync();
  return window;
}

// Plays the requestor of a selection, with a new window for each call so that results don't mix.
// Returns nullopt if no answer comes in time; an answer whose property is None means that the
// owner refused. The data is then read from the returned window with PropertyBytes().
std::optional<TestClient::Converted> TestClient::ConvertSelection(
    const std::string& selection, const std::string& target, const std::string& property,
    xcb_timestamp_t time, const std::vector<uint32_t>& multiple_pairs) {
  const xcb_window_t window = xcb_generate_id(c_);
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, Root(), 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  // The pairs have to be in place before the request, since the owner reads them from this
  // property to serve MULTIPLE.
  if (!multiple_pairs.empty()) SetProperty32(window, property, Atom("ATOM_PAIR"), multiple_pairs);
  // An empty name stands for None, as obsolete requestors send it.
  const xcb_atom_t into = property.empty() ? xcb_atom_t{XCB_ATOM_NONE} : Atom(property);
  xcb_convert_selection(c_, window, Atom(selection), Atom(target), into, time);
  xcb_flush(c_);
  std::optional<Converted> result;
  WaitFor([&] {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
      if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
        // A late answer to an earlier call names another window and is dropped. Other events taken
        // from the queue here are lost too.
        if (notify->requestor == window) result = Converted{window, notify->property};
      }
      std::free(event);
    }
    return result.has_value();
  });
  return result;
}

// Accepts a property of any format and returns its type with the raw bytes, zeros included. The
// caller needs the type to know how to read them.
std::optional<std::pair<xcb_atom_t, std::string>> TestClient::PropertyBytes(xcb_window_t window,
                                                                            xcb_atom_t property) {
  Freed<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
      nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
  const auto* data = static_cast<const char*>(xcb_get_property_value(reply.p));
  return std::make_pair(reply->type,
                        std::string(data, data + xcb_get_property_value_length(reply.p)));
}

std::string TestClient::AtomName(xcb_atom_t atom) {
  Freed<xcb_get_atom_name_reply_t> reply(
      xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, atom), nullptr));
  if (!reply) return "";
  // The name in the reply isn't zero-terminated, so its length has to be given.
  return std::string(xcb_get_atom_name_name(reply.p), xcb_get_atom_name_name_length(reply.p));
}

// Asks the window manager to close the window, as a taskbar would. The message goes to the root
// with the substructure masks, which is how EWMH has it reach the window manager. It returns
// without waiting for the window to go, which WaitFor() and Exists() can do.
void TestClient::RequestClose(xcb_window_t window) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = Atom("_NET_CLOSE_WINDOW");
  event.data.data32[0] = XCB_CURRENT_TIME;
  // In EWMH, 2 says that the request comes from a pager or similar tool acting for the user.
  event.data.data32[1] = 2;
  xcb_send_event(c_, 0, Root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  Sync();
}

// Reads what is on the screen, windows included, as the root's image contains its visible
// children. Pixels come row by row, so (col, row) is at row * width + col. An area that reaches
// beyond the screen makes the request fail and gives nullopt.
std::optional<std::vector<RgbColor>> TestClient::ScreenPixels(int x, int y, int width, int height) {
  Freed<xcb_get_image_reply_t> image(xcb_get_image_reply(
      c_,
      xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, Root(), static_cast<int16_t>(x),
                    static_cast<int16_t>(y), static_cast<uint16_t>(width),
                    static_cast<uint16_t>(height), ~0u),
      nullptr));
  if (!image) return std::nullopt;
  auto channel = [](uint32_t v, uint32_t mask) {
    const int shift = MaskShift(mask);
    const uint32_t max = mask >> shift;
    // Reverses PixelValue() with rounding. Narrow channels lose detail: 128 stored as 16 of 31
    // comes back as (16 * 255 + 15) / 31 = 132.
    return static_cast<uint8_t>((((v & mask) >> shift) * 255 + max / 2) / max);
  };
  const int bytes = bits_per_pixel_ / 8;
  const size_t stride = (static_cast<size_t>(width) * bytes + 3) / 4 * 4;
  const uint8_t* data = xcb_get_image_data(image.p);
  std::vector<RgbColor> pixels;
  pixels.reserve(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      // A pixel may fill fewer than four bytes, so the rest has to be zero beforehand.
      uint32_t v = 0;
      std::memcpy(&v, data + row * stride + col * bytes, bytes);  // little-endian server
      pixels.push_back({channel(v, red_mask_), channel(v, green_mask_), channel(v, blue_mask_)});
    }
  }
  return pixels;
}

std::optional<RgbColor> TestClient::ScreenPixel(int x, int y) {
  const auto pixels = ScreenPixels(x, y, 1, 1);
  if (!pixels) return std::nullopt;
  return pixels->front();
}

}  // namespace glim::test
