// sway's answers, as glim reads them. The first byte chooses
//  - 0 mod 3: the rest as the JSON of GET_TREE, searched by FindSwayWindow
//    for the title "w" (and the app id "a" when bit 3 is set);
//  - 1 mod 3: the rest as the JSON of GET_WORKSPACES for FocusedSwayWorkspace;
//  - 2 mod 3: the rest as the bytes on the IPC socket, read by ReadSwayReply
//    from one end of a socket pair.
// The JSON readers must agree with a plain recursive reading of the same
// JSON (inputs are short, so recursion is safe here): the same window, and
// rectangles only from integers within ±2^20. The socket reader returns
// exactly the payload its header announces, when that is at most the cap
// and all there.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fuzz/finding.h"
#include "fuzz/fuzz_target.h"
#include "platform/wayland/sway_ipc.h"
#include "platform/wayland/sway_tree.h"

namespace glim::fuzz {
namespace {

using Json = nlohmann::json;

constexpr int64_t kLimit = int64_t{1} << 20;
constexpr size_t kHeaderSize = 14;      // "i3-ipc", length, type
constexpr size_t kMaxFramed = 1 << 16;  // fits a socket pair's buffer at once

bool Same(const LayoutBox& a, const LayoutBox& b) {
  return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
}

// The reference reading: each field an integer in range, else nothing.
std::optional<int64_t> Number(const Json& rect, const char* key, int64_t low) {
  if (!rect.is_object() || !rect.contains(key)) return std::nullopt;
  const Json& v = rect[key];
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > static_cast<uint64_t>(kLimit)) return std::nullopt;
    return static_cast<int64_t>(v.get<uint64_t>());
  }
  if (!v.is_number_integer()) return std::nullopt;
  const int64_t n = v.get<int64_t>();
  if (n < low || n > kLimit) return std::nullopt;
  return n;
}

std::optional<LayoutBox> Rect(const Json& node, const char* key) {
  if (!node.contains(key)) return std::nullopt;
  const Json& r = node[key];
  const auto x = Number(r, "x", -kLimit), y = Number(r, "y", -kLimit);
  const auto w = Number(r, "width", 0), h = Number(r, "height", 0);
  if (!x || !y || !w || !h) return std::nullopt;
  return LayoutBox{static_cast<int32_t>(*x), static_cast<int32_t>(*y), static_cast<int32_t>(*w),
                   static_cast<int32_t>(*h)};
}

std::string Text(const Json& node, const char* key) {
  return node.contains(key) && node[key].is_string() ? node[key].get<std::string>() : "";
}

// The first focused window of the title, else the first one, in the tree's order.
void Search(const Json& node, const std::string& app_id, const Json** found, bool* focused_found) {
  if (!node.is_object()) return;
  const std::string type = Text(node, "type");
  if ((type == "con" || type == "floating_con") && node.contains("pid") &&
      Text(node, "name") == "w" && (app_id.empty() || Text(node, "app_id") == app_id)) {
    const bool focused =
        node.contains("focused") && node["focused"].is_boolean() && node["focused"].get<bool>();
    if (!*found || (focused && !*focused_found)) *found = &node;
    *focused_found = *focused_found || focused;
  }
  for (const char* children : {"nodes", "floating_nodes"}) {
    if (!node.contains(children) || !node[children].is_array()) continue;
    for (const Json& child : node[children]) Search(child, app_id, found, focused_found);
  }
}

void CheckTree(const std::string& json, const std::string& app_id) {
  const auto boxes = FindSwayWindow(json, "w", app_id);
  const Json tree = Json::parse(json, nullptr, false);
  const Json* node = nullptr;
  bool focused = false;
  if (!tree.is_discarded()) Search(tree, app_id, &node, &focused);
  std::optional<SwayWindowBoxes> want;
  if (node) {
    const auto rect = Rect(*node, "rect"), window = Rect(*node, "window_rect");
    const bool titled = Text(*node, "border") == "normal";
    const auto deco = titled ? Rect(*node, "deco_rect") : std::optional<LayoutBox>(LayoutBox{});
    if (rect && window && deco) {
      want.emplace();
      want->Frame =
          LayoutBox{rect->X, rect->Y - deco->Height, rect->Width, rect->Height + deco->Height};
      want->Client =
          LayoutBox{rect->X + window->X, rect->Y + window->Y, window->Width, window->Height};
    }
  }
  if (boxes.has_value() != want.has_value())
    Finding("window %s, the plain reading %s", boxes ? "found" : "not found",
            want ? "finds it" : "does not");
  if (boxes && (!Same(boxes->Frame, want->Frame) || !Same(boxes->Client, want->Client)))
    Finding("frame {%d,%d,%d,%d}, the plain reading {%d,%d,%d,%d}", boxes->Frame.X, boxes->Frame.Y,
            boxes->Frame.Width, boxes->Frame.Height, want->Frame.X, want->Frame.Y,
            want->Frame.Width, want->Frame.Height);
}

void CheckWorkspaces(const std::string& json) {
  const auto area = FocusedSwayWorkspace(json);
  const Json list = Json::parse(json, nullptr, false);
  std::optional<LayoutBox> want;
  if (list.is_array()) {
    for (const Json& workspace : list) {
      if (workspace.is_object() && workspace.contains("focused") &&
          workspace["focused"].is_boolean() && workspace["focused"].get<bool>()) {
        want = Rect(workspace, "rect");
        break;
      }
    }
  }
  if (area.has_value() != want.has_value() || (area && !Same(*area, *want)))
    Finding("work area %s, the plain reading %s", area ? "read" : "none", want ? "one" : "none");
}

void CheckFraming(const uint8_t* data, size_t size) {
  if (size > kMaxFramed) return;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
    Finding("no socket pair");
  if (size > 0 && send(ends[1], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size))
    Finding("cannot send %zu bytes", size);
  shutdown(ends[1], SHUT_WR);
  std::string problem;
  const auto reply =
      ReadSwayReply(ends[0], std::chrono::steady_clock::now() + std::chrono::seconds(5), &problem);
  close(ends[0]);
  close(ends[1]);
  uint32_t length = 0;
  if (size >= kHeaderSize) std::memcpy(&length, data + 6, sizeof length);
  const bool whole = size >= kHeaderSize && std::memcmp(data, "i3-ipc", 6) == 0 &&
                     length <= kMaxSwayReply && size - kHeaderSize >= length;
  if (reply.has_value() != whole)
    Finding("%s a reply of %zu bytes announcing %u (%s)", reply ? "took" : "refused", size, length,
            problem.c_str());
  if (reply && (reply->size() != length ||
                std::memcmp(reply->data(), data + kHeaderSize, reply->size()) != 0))
    Finding("payload of %zu bytes, %u announced", reply->size(), length);
  if (!reply && problem.empty()) Finding("refused without a reason");
}

}  // namespace

int FuzzOne(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      CheckTree(rest, data[0] & 8 ? "a" : "");
      break;
    case 1:
      CheckWorkspaces(rest);
      break;
    default:
      CheckFraming(data + 1, size - 1);
      break;
  }
  return 0;
}

}  // namespace glim::fuzz
