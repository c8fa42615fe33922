#include "platform/wayland/wayland_desktop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <tuple>

#include "core/quoted_name.h"
#include "platform/posix/message_lines.h"
#include "platform/posix/xdg_open.h"
#include "platform/wayland/sway_ipc.h"
#include "platform/wayland/sway_tree.h"
#include "platform/wayland/wayland_clipboard.h"
#include "platform/wayland/wayland_platform.h"
#include "platform/wayland/wayland_screen_copy.h"

namespace glim {

WaylandDesktop::WaylandDesktop(std::string display_name, std::string sway_socket)
    : display_name_(std::move(display_name)), sway_socket_(std::move(sway_socket)) {}

WaylandDesktop::~WaylandDesktop() { toplevels_.Release(); }

bool WaylandDesktop::CanCopyScreen() {
  WaylandConnection* c = Live();
  return c && c->ScreenCopy() != nullptr;
}

bool WaylandDesktop::ConnectDisplay(std::string* problem) {
  // The window list's objects die with the old connection.
  return connection_.Connect(display_name_, problem, [this] { toplevels_.Release(); });
}

WaylandConnection* WaylandDesktop::Live() {
  return connection_.Live([this](std::string* problem) { return ConnectDisplay(problem); });
}

LayoutBox WaylandDesktop::ScreenInLayout() {
  WaylandConnection* c = Live();
  if (!c) return LayoutBox{};
  // The screen is the bounding box of the outputs; where none lies, it is black.
  int64_t x0 = std::numeric_limits<int64_t>::max(), y0 = x0;
  int64_t x1 = std::numeric_limits<int64_t>::min(), y1 = x1;
  for (const auto& output : c->Outputs()) {
    const LayoutBox b = output->Box();
    if (b.Width <= 0 || b.Height <= 0) continue;
    x0 = std::min<int64_t>(x0, b.X);
    y0 = std::min<int64_t>(y0, b.Y);
    x1 = std::max(x1, int64_t{b.X} + b.Width);
    y1 = std::max(y1, int64_t{b.Y} + b.Height);
  }
  if (x1 <= x0 || y1 <= y0) return LayoutBox{};
  const int64_t limit = std::numeric_limits<int32_t>::max();
  return LayoutBox{static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                   static_cast<int32_t>(std::min(x1 - x0, limit)),
                   static_cast<int32_t>(std::min(y1 - y0, limit))};
}

bool WaylandDesktop::DisplayAvailable() { return Live() != nullptr; }

ScreenSize WaylandDesktop::GetScreenSize() {
  const LayoutBox screen = ScreenInLayout();
  return ScreenSize{screen.Width, screen.Height};
}

ScreenBox WaylandDesktop::ToScreen(const LayoutBox& box) {
  const LayoutBox screen = ScreenInLayout();
  // In 64 bits: the box and the screen may each lie anywhere in 32.
  const auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  };
  const int64_t left = int64_t{box.X} - screen.X, top = int64_t{box.Y} - screen.Y;
  return ScreenBox{clamp(left), clamp(top), clamp(left + box.Width), clamp(top + box.Height)};
}

ScreenBox WaylandDesktop::GetWorkArea() {
  const LayoutBox screen = ScreenInLayout();
  // sway's focused workspace is its output less the panels' exclusive zones.
  if (!sway_socket_.empty() && Live()) {
    if (const auto json = Ask(SwayRequest::GetWorkspaces)) {
      if (const auto workspace = FocusedSwayWorkspace(*json)) {
        const LayoutBox inside = Intersect(*workspace, screen);
        if (inside.Width > 0) return ToScreen(inside);
      }
    }
  }
  return ScreenBox{0, 0, screen.Width, screen.Height};
}

std::vector<ScreenBox> WaylandDesktop::GetMonitors() {
  std::vector<ScreenBox> monitors;
  WaylandConnection* c = Live();
  if (!c) return monitors;
  const LayoutBox screen = ScreenInLayout();
  // The compositor names no primary output, and the order it announces them
  // in changes with its version. The numbers follow the layout instead: the
  // output at the layout's origin (where compositors put the first one)
  // comes first, then the others left to right, then top to bottom, then by
  // name.
  std::vector<const WaylandOutput*> outputs;
  for (const auto& output : c->Outputs()) {
    const LayoutBox b = output->Box();
    if (b.Width > 0 && b.Height > 0) outputs.push_back(output.get());
  }
  const auto place = [](const WaylandOutput* output) {
    const LayoutBox b = output->Box();
    const bool away_from_origin = b.X != 0 || b.Y != 0;
    return std::make_tuple(away_from_origin, b.X, b.Y, output->Name());
  };
  std::stable_sort(
      outputs.begin(), outputs.end(),
      [&](const WaylandOutput* a, const WaylandOutput* b) { return place(a) < place(b); });
  for (const WaylandOutput* output : outputs) {
    const LayoutBox b = output->Box();
    monitors.push_back(ScreenBox{b.X - screen.X, b.Y - screen.Y, b.X - screen.X + b.Width,
                                 b.Y - screen.Y + b.Height});
  }
  return monitors;
}

WaylandToplevels* WaylandDesktop::Windows() {
  WaylandConnection* c = Live();
  if (!c || sway_socket_.empty()) return nullptr;
  return toplevels_.Refresh(*c) ? &toplevels_ : nullptr;
}

std::optional<std::string> WaylandDesktop::Ask(SwayRequest request) {
  std::string problem;
  auto json = AskSway(sway_socket_, request, &problem);
  // Said once: every window and work area of a series would say it again.
  if (!json) ReportFailureOnce(problem);
  return json;
}

std::optional<SwayWindowBoxes> WaylandDesktop::SwayBoxes(WindowId window) {
  const auto* toplevel = toplevels_.Find(window);
  if (!toplevel || sway_socket_.empty()) return std::nullopt;
  const auto tree = Ask(SwayRequest::GetTree);
  if (!tree) return std::nullopt;
  return FindSwayWindow(*tree, toplevel->Title, toplevel->AppId);
}

WindowId WaylandDesktop::WithRectangle(WindowId window) {
  return window != kNoWindow && SwayBoxes(window) ? window : kNoWindow;
}

WindowId WaylandDesktop::GetForegroundWindow() {
  WaylandToplevels* windows = Windows();
  const auto* active = windows ? windows->Activated() : nullptr;
  return WithRectangle(active ? active->Id : kNoWindow);
}

WindowId WaylandDesktop::FindWindowByTitle(const std::string& title) {
  WaylandToplevels* windows = Windows();
  const auto* found = windows ? windows->FindByTitle(title) : nullptr;
  return WithRectangle(found ? found->Id : kNoWindow);
}

std::optional<ScreenBox> WaylandDesktop::SwayBox(WindowId window, bool client) {
  const auto boxes = SwayBoxes(window);
  if (!boxes) return std::nullopt;
  // The copy is of the screen: what sway shows above the window is in it.
  const std::string& covering = client ? boxes->ClientCoveredBy : boxes->FrameCoveredBy;
  if (!covering.empty()) {
    const auto* toplevel = toplevels_.Find(window);
    ReportFailureOnce("window \"" + QuotedName(toplevel ? toplevel->Title : std::string()) +
                      "\" is partly covered by \"" + QuotedName(covering) +
                      "\", which sway keeps above it: the capture shows that window there");
  }
  return ToScreen(client ? boxes->Client : boxes->Frame);
}

std::optional<ScreenBox> WaylandDesktop::GetWindowRect(WindowId window) {
  return SwayBox(window, false);
}

std::optional<ScreenBox> WaylandDesktop::GetClientRect(WindowId window) {
  return SwayBox(window, true);
}

bool WaylandDesktop::IsMaximized(WindowId window) {
  const auto* toplevel = toplevels_.Find(window);
  return toplevel && toplevel->Maximized;
}

void WaylandDesktop::BringToFront(WindowId window) {
  if (WaylandConnection* c = Live()) toplevels_.Activate(*c, window);
}

bool WaylandDesktop::CopyScreen(int32_t left, int32_t top, CaptureBitmap& image, bool with_cursor) {
  WaylandConnection* c = Live();
  if (!c) return false;
  const LayoutBox screen = ScreenInLayout();
  std::string problem;
  if (CopyLayoutBlock(*c, screen.X + left, screen.Y + top, with_cursor, image, &problem)) {
    return true;
  }
  ReportFailure(problem);
  return false;
}

std::vector<RgbColor> WaylandDesktop::GetSystemPalette() { return {}; }

int WaylandDesktop::GetDisplayBitsPerPixel() { return Live() ? 32 : 0; }

// Wayland tells a client where the pointer is only over its own surfaces;
// the compositor draws the cursor into the copy instead (CopyScreen's with_cursor).
std::optional<CursorPoint> WaylandDesktop::GetCursorPosition() { return std::nullopt; }

void WaylandDesktop::DrawCursor(CaptureBitmap&, CursorPoint, int32_t, int32_t) {}

bool WaylandDesktop::SetClipboardImage(const ClipboardImage& clipboard) {
  WaylandConnection* c = Live();
  if (!c) return false;
  if (!c->DataControl() || !c->Seat()) {
    // Once per run, not once per capture of a series.
    ReportFailureOnce(
        "this compositor offers no clipboard access for programs "
        "without a window (zwlr_data_control_manager_v1)");
    return false;
  }
  std::string problem;
  if (OfferCaptureOnWaylandClipboard(display_name_, clipboard, &problem)) return true;
  if (!problem.empty()) ReportFailureOnce("the image cannot be put on the clipboard: " + problem);
  return false;
}

bool WaylandDesktop::ShellOpen(const std::string& path) { return XdgOpen(path); }

void WaylandDesktop::ShowMessageBox(const std::string& text, const std::string&, MessageIcon) {
  // glim shows no windows of its own on Wayland: the text goes to standard
  // output, line by line as on an X11 desktop without a display.
  PrintMessageLines(text);
}

std::unique_ptr<Desktop> CreateWaylandDesktop(bool required) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!required && (!name || !*name)) return nullptr;
  const char* sway = std::getenv("SWAYSOCK");
  auto desktop = std::make_unique<WaylandDesktop>(name ? name : "", sway ? sway : "");
  if (!required && !desktop->CanCopyScreen()) return nullptr;
  return desktop;
}

}  // namespace glim
