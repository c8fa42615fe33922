#include "platform/x11/x11_windows.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/posix/display_deadline.h"
#include "platform/x11/x11_properties.h"
#include "platform/x11/x11_reply.h"
#include "platform/x11/x11_window_properties.h"

namespace glim {

namespace {

// Limits on walking the window tree, so that a hostile or broken tree cannot
// keep us busy: no real frame nests a client deeper than a few levels.
constexpr int kMaxTreeDepth = 64;
// The windows one search for clients looks at, whatever the tree holds: any
// client may make windows, unmapped and nested, as many as the server holds.
constexpr size_t kMaxSearchedWindows = 4096;
// Only whether WM_STATE is set matters: none of its value is read.
constexpr uint32_t kPresenceUnits = 0;

struct Geometry {
  int32_t X = 0;  // of the outer corner of the border, relative to the parent
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Border = 0;
};

std::optional<Geometry> ReadGeometry(X11Connection& x, xcb_window_t window) {
  const auto reply = TakeReply(x.Get(), xcb_get_geometry_reply, xcb_get_geometry(x.Get(), window));
  if (!reply) return std::nullopt;
  return Geometry{reply->x, reply->y, reply->width, reply->height, reply->border_width};
}

struct Tree {
  xcb_window_t Parent = XCB_WINDOW_NONE;
  std::vector<xcb_window_t> Children;  // bottom to top
};

std::optional<Tree> ReadTree(X11Connection& x, xcb_window_t window) {
  const auto reply = TakeReply(x.Get(), xcb_query_tree_reply, xcb_query_tree(x.Get(), window));
  if (!reply) return std::nullopt;
  Tree tree;
  tree.Parent = reply->parent;
  const xcb_window_t* children = xcb_query_tree_children(reply.get());
  tree.Children.assign(children, children + xcb_query_tree_children_length(reply.get()));
  return tree;
}

// The window's ancestor whose parent is the root (the frame of a managed
// window), or the window itself when it is a child of the root.
std::optional<xcb_window_t> TopLevelOf(X11Connection& x, xcb_window_t window) {
  for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
    const auto tree = ReadTree(x, window);
    if (!tree) return std::nullopt;
    if (tree->Parent == x.Root()) return window;
    if (tree->Parent == XCB_WINDOW_NONE) return std::nullopt;  // the root itself
    window = tree->Parent;
  }
  return std::nullopt;
}

bool HasWmState(X11Connection& x, xcb_window_t window) {
  return ReadProperty(x.Get(), window, x.Atoms().WmState, kPresenceUnits).has_value();
}

// What one search for clients may still spend, shared by every top-level
// window it looks into: kMaxSearchedWindows windows (each asked for WM_STATE
// and, when the search goes below it, for its children) and
// kDisplayAnswerTimeout in all.
class SearchBudget {
 public:
  // How many of `wanted` windows the search may still look at; they are spent.
  size_t Take(size_t wanted) {
    if (std::chrono::steady_clock::now() >= deadline_) windows_left_ = 0;
    const size_t granted = std::min(wanted, windows_left_);
    windows_left_ -= granted;
    return granted;
  }

 private:
  size_t windows_left_ = kMaxSearchedWindows;
  std::chrono::steady_clock::time_point deadline_ =
      std::chrono::steady_clock::now() + kDisplayAnswerTimeout;
};

// The client inside a top-level window: the top-level itself or the nearest
// descendant carrying WM_STATE (ICCCM); the top-level when none does, or
// when the budget runs out before one is found.
xcb_window_t ClientOf(X11Connection& x, xcb_window_t top_level, SearchBudget& budget) {
  if (budget.Take(1) == 0 || HasWmState(x, top_level)) return top_level;
  std::deque<xcb_window_t> queue{top_level};
  while (!queue.empty()) {
    const xcb_window_t window = queue.front();
    queue.pop_front();
    const auto tree = ReadTree(x, window);
    if (!tree) continue;
    // In the tree's order, as far as the budget goes.
    const size_t looked_at = budget.Take(tree->Children.size());
    const std::vector<xcb_window_t> children(tree->Children.begin(),
                                             tree->Children.begin() + looked_at);
    std::vector<xcb_get_property_cookie_t> cookies;
    for (xcb_window_t child : children) {
      cookies.push_back(RequestProperty(x.Get(), child, x.Atoms().WmState, kPresenceUnits));
    }
    xcb_window_t found = XCB_WINDOW_NONE;
    for (size_t i = 0; i < cookies.size(); ++i) {
      const bool has = ReceiveProperty(x.Get(), cookies[i]).has_value();
      if (has && found == XCB_WINDOW_NONE) found = children[i];
    }
    if (found != XCB_WINDOW_NONE) return found;
    queue.insert(queue.end(), children.begin(), children.end());
  }
  return top_level;
}

// Candidates for a title search, topmost first: the topmost kMaxListedClients
// of the stacking list, or without one, the client inside each of the
// topmost kMaxListedClients top-level windows, all found on one budget.
std::vector<xcb_window_t> ClientsTopmostFirst(X11Connection& x) {
  const auto stacking =
      ReadPropertyEnd(x.Get(), x.Root(), x.Atoms().NetClientListStacking, kMaxListedClients);
  if (stacking && stacking->Format == 32) return TopmostFirst(*stacking);
  std::vector<xcb_window_t> clients;
  if (const auto tree = ReadTree(x, x.Root())) {
    // The tree runs bottom to top.
    const size_t count = std::min<size_t>(tree->Children.size(), kMaxListedClients);
    clients.assign(tree->Children.rbegin(), tree->Children.rbegin() + count);
  }
  SearchBudget budget;
  for (xcb_window_t& window : clients) window = ClientOf(x, window, budget);
  return clients;
}

// _NET_FRAME_EXTENTS and _GTK_FRAME_EXTENTS: left, right, top, bottom.
std::optional<FrameExtents> ReadExtents(X11Connection& x, xcb_window_t window, xcb_atom_t atom) {
  const auto value = ReadProperty(x.Get(), window, atom, kExtentsUnits);
  if (!value) return std::nullopt;
  return FrameExtentsOf(*value);
}

// The root position of the window's inside top-left corner.
std::optional<xcb_translate_coordinates_reply_t> RootPosition(X11Connection& x,
                                                              xcb_window_t window) {
  const auto reply = TakeReply(x.Get(), xcb_translate_coordinates_reply,
                               xcb_translate_coordinates(x.Get(), window, x.Root(), 0, 0));
  if (!reply) return std::nullopt;
  return *reply;
}

}  // namespace

ScreenSize ReadScreenSize(X11Connection& x) {
  if (!x.Ok()) return {};
  const auto root = ReadGeometry(x, x.Root());
  if (!root) return {};
  return {root->Width, root->Height};
}

ScreenBox ReadWorkArea(X11Connection& x) {
  if (!x.Ok()) return {};
  // The root's size and both properties are asked for in one round trip.
  const auto root_cookie = xcb_get_geometry(x.Get(), x.Root());
  auto area_cookie = RequestProperty(x.Get(), x.Root(), x.Atoms().NetWorkarea, kWorkAreaUnits);
  auto desktop_cookie =
      RequestProperty(x.Get(), x.Root(), x.Atoms().NetCurrentDesktop, kSingleItemUnits);
  const auto root = TakeReply(x.Get(), xcb_get_geometry_reply, root_cookie);
  const auto area = ReceiveProperty(x.Get(), area_cookie);
  const auto desktop = ReceiveProperty(x.Get(), desktop_cookie);
  const ScreenBox whole{0, 0, root ? root->width : 0, root ? root->height : 0};
  if (!area) return whole;
  return WorkAreaOf(*area, desktop).value_or(whole);
}

xcb_window_t ReadActiveWindow(X11Connection& x) {
  if (!x.Ok()) return XCB_WINDOW_NONE;
  const auto active = ReadProperty(x.Get(), x.Root(), x.Atoms().NetActiveWindow, kSingleItemUnits);
  if (active && FirstWindow(*active) != XCB_WINDOW_NONE) return FirstWindow(*active);
  const auto focus = TakeReply(x.Get(), xcb_get_input_focus_reply, xcb_get_input_focus(x.Get()));
  if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
      focus->focus == x.Root()) {
    return XCB_WINDOW_NONE;
  }
  const auto top_level = TopLevelOf(x, focus->focus);
  SearchBudget budget;
  return top_level ? ClientOf(x, *top_level, budget) : xcb_window_t{XCB_WINDOW_NONE};
}

xcb_window_t FindClientByTitle(X11Connection& x, const std::string& title) {
  if (!x.Ok()) return XCB_WINDOW_NONE;
  const std::vector<xcb_window_t> clients = ClientsTopmostFirst(x);
  // Ask for both names of every candidate at once: one round trip in all.
  std::vector<xcb_get_property_cookie_t> net_names, wm_names;
  const uint32_t units = TitleUnits(title);
  for (xcb_window_t window : clients) {
    net_names.push_back(RequestProperty(x.Get(), window, x.Atoms().NetWmName, units));
    wm_names.push_back(RequestProperty(x.Get(), window, XCB_ATOM_WM_NAME, units));
  }
  xcb_window_t found = XCB_WINDOW_NONE;
  for (size_t i = 0; i < clients.size(); ++i) {
    const auto net_name = ReceiveProperty(x.Get(), net_names[i]);
    const auto wm_name = ReceiveProperty(x.Get(), wm_names[i]);
    if (found != XCB_WINDOW_NONE) continue;  // still collect every reply
    const auto& name = net_name ? net_name : wm_name;
    if (name && TitleIs(*name, title)) found = clients[i];
  }
  return found;
}

std::optional<ScreenBox> ReadFrameBox(X11Connection& x, xcb_window_t window) {
  if (!x.Ok() || window == XCB_WINDOW_NONE) return std::nullopt;
  const auto geometry = ReadGeometry(x, window);
  const auto position = RootPosition(x, window);
  if (!geometry || !position) return std::nullopt;
  const auto frame = ReadExtents(x, window, x.Atoms().NetFrameExtents);
  ScreenBox box;
  bool box_is_client = true;
  if (frame) {
    const int32_t left = position->dst_x - geometry->Border;
    const int32_t top = position->dst_y - geometry->Border;
    box = {left - frame->Left, top - frame->Top,
           left + geometry->Width + 2 * geometry->Border + frame->Right,
           top + geometry->Height + 2 * geometry->Border + frame->Bottom};
  } else {
    const auto top_level = TopLevelOf(x, window);
    if (!top_level) return std::nullopt;
    const auto outer = *top_level == window ? geometry : ReadGeometry(x, *top_level);
    if (!outer) return std::nullopt;
    box = {outer->X, outer->Y, outer->X + outer->Width + 2 * outer->Border,
           outer->Y + outer->Height + 2 * outer->Border};
    box_is_client = *top_level == window;
  }
  // A client-side-decorated window draws an invisible shadow inside its own
  // area; it is not part of what the user sees as the window.
  if (box_is_client) {
    if (const auto shadow = ReadExtents(x, window, x.Atoms().GtkFrameExtents)) {
      box.Left += shadow->Left;
      box.Top += shadow->Top;
      box.Right = std::max(box.Left, box.Right - shadow->Right);
      box.Bottom = std::max(box.Top, box.Bottom - shadow->Bottom);
    }
  }
  return box;
}

std::optional<ScreenBox> ReadClientBox(X11Connection& x, xcb_window_t window) {
  if (!x.Ok() || window == XCB_WINDOW_NONE) return std::nullopt;
  const auto geometry = ReadGeometry(x, window);
  const auto position = RootPosition(x, window);
  if (!geometry || !position) return std::nullopt;
  return ScreenBox{position->dst_x, position->dst_y, position->dst_x + geometry->Width,
                   position->dst_y + geometry->Height};
}

bool ReadMaximized(X11Connection& x, xcb_window_t window) {
  if (!x.Ok() || window == XCB_WINDOW_NONE) return false;
  const auto state = ReadProperty(x.Get(), window, x.Atoms().NetWmState, kMaxWindowStates);
  return state &&
         HasStates(*state, x.Atoms().NetWmStateMaximizedVert, x.Atoms().NetWmStateMaximizedHorz);
}

xcb_window_t FindClientAt(X11Connection& x, int32_t px, int32_t py) {
  if (!x.Ok()) return XCB_WINDOW_NONE;
  const auto coordinate = [](int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
  };
  // The root's child that holds the point is the top-level window shown there.
  const auto reply = TakeReply(
      x.Get(), xcb_translate_coordinates_reply,
      xcb_translate_coordinates(x.Get(), x.Root(), x.Root(), coordinate(px), coordinate(py)));
  if (!reply || reply->child == XCB_WINDOW_NONE) return XCB_WINDOW_NONE;
  SearchBudget budget;
  return ClientOf(x, reply->child, budget);
}

void ActivateWindow(X11Connection& x, xcb_window_t window) {
  if (!x.Ok() || window == XCB_WINDOW_NONE) return;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = x.Atoms().NetActiveWindow;
  event.data.data32[0] = 2;  // source indication: a pager, which window managers obey
  event.data.data32[1] = XCB_CURRENT_TIME;
  event.data.data32[2] = XCB_WINDOW_NONE;
  xcb_send_event(x.Get(), 0, x.Root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  (void)x.Sync();
}

}  // namespace glim
