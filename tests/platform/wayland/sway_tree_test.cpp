// Reading sway's tree and workspace list: the window of a title among tiled
// and floating ones, the focused one first, the title bar in the frame; JSON
// that is not sway's gives nothing rather than a wrong rectangle.
#include "platform/wayland/sway_tree.h"

#include <gtest/gtest.h>

namespace glim {
namespace {

bool Same(const LayoutBox& a, const LayoutBox& b) {
  return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
}

// An output with a tiled window under a 25-pixel title bar and a 2-pixel
// border, a floating window without decorations, and two windows of one
// title of which the second has the focus.
const char kTree[] = R"({"type": "root", "nodes": [{"type": "output", "nodes": [
  {"type": "workspace", "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080},
   "nodes": [
     {"type": "con", "pid": 10, "name": "Editor", "app_id": "edit", "border": "normal",
      "rect": {"x": 0, "y": 25, "width": 960, "height": 1055},
      "window_rect": {"x": 2, "y": 0, "width": 956, "height": 1053},
      "deco_rect": {"x": 0, "y": 0, "width": 960, "height": 25}, "focused": false},
     {"type": "con", "layout": "splitv", "nodes": [
       {"type": "con", "pid": 11, "name": "Twin", "app_id": "a", "border": "none",
        "rect": {"x": 960, "y": 0, "width": 960, "height": 540},
        "window_rect": {"x": 0, "y": 0, "width": 960, "height": 540},
        "deco_rect": {"x": 0, "y": 0, "width": 0, "height": 0}, "focused": false},
       {"type": "con", "pid": 12, "name": "Twin", "app_id": "b", "border": "none",
        "rect": {"x": 960, "y": 540, "width": 960, "height": 540},
        "window_rect": {"x": 0, "y": 0, "width": 960, "height": 540},
        "deco_rect": {"x": 0, "y": 0, "width": 0, "height": 0}, "focused": true}]}],
   "floating_nodes": [
     {"type": "floating_con", "pid": 13, "name": "Palette", "app_id": "p", "border": "none",
      "rect": {"x": 300, "y": 200, "width": 100, "height": 80},
      "window_rect": {"x": 0, "y": 0, "width": 100, "height": 80},
      "deco_rect": {"x": 0, "y": 0, "width": 0, "height": 0}}]}]}]})";

TEST(SwayTreeTest, FindsWindowsByTitle) {
  struct Case {
    const char* Title;
    const char* AppId;
    LayoutBox Frame, Client;
  };
  const Case cases[] = {
      {"Editor", "", {0, 0, 960, 1080}, {2, 25, 956, 1053}},
      {"Palette", "", {300, 200, 100, 80}, {300, 200, 100, 80}},
      {"Twin", "", {960, 540, 960, 540}, {960, 540, 960, 540}},  // the focused one
      {"Twin", "a", {960, 0, 960, 540}, {960, 0, 960, 540}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Title) + "/" + c.AppId);
    const auto boxes = FindSwayWindow(kTree, c.Title, c.AppId);
    ASSERT_TRUE(boxes.has_value());
    EXPECT_TRUE(Same(boxes->Frame, c.Frame));
    EXPECT_TRUE(Same(boxes->Client, c.Client));
  }
  EXPECT_FALSE(FindSwayWindow(kTree, "Edit", "").has_value()) << "titles match exactly";
  EXPECT_FALSE(FindSwayWindow(kTree, "Editor", "other").has_value());
}

TEST(SwayTreeTest, JsonThatIsNotSwaysGivesNothing) {
  for (const char* json : {"", "{", "[1, 2]", R"({"nodes": 5})",
                           R"({"type": "con", "pid": 1, "name": "X", "rect": "wide"})"}) {
    SCOPED_TRACE(json);
    EXPECT_FALSE(FindSwayWindow(json, "X", "").has_value());
    EXPECT_FALSE(FocusedSwayWorkspace(json).has_value());
  }
}

TEST(SwayTreeTest, TheFocusedWorkspaceIsTheWorkArea) {
  const char kWorkspaces[] = R"([
    {"name": "1", "focused": false, "rect": {"x": 0, "y": 30, "width": 1920, "height": 1050}},
    {"name": "2", "focused": true, "rect": {"x": 1920, "y": 0, "width": 1280, "height": 690}}])";
  const auto area = FocusedSwayWorkspace(kWorkspaces);
  ASSERT_TRUE(area.has_value());
  EXPECT_TRUE(Same(*area, LayoutBox{1920, 0, 1280, 690}));
  EXPECT_FALSE(FocusedSwayWorkspace(R"([{"name": "1", "focused": false}])").has_value());
}

// A workspace of two tiled windows side by side under two floating ones
// that overlap (the one listed last on top), a window sway does not show (on
// another workspace) over the same points, and on a second output a
// fullscreen window over a floating one.
const char kStackedTree[] = R"({"type": "root", "nodes": [
 {"type": "output", "nodes": [
  {"type": "workspace", "nodes": [
     {"type": "con", "pid": 1, "name": "Left", "visible": true, "border": "pixel",
      "rect": {"x": 0, "y": 0, "width": 960, "height": 1080},
      "window_rect": {"x": 4, "y": 4, "width": 952, "height": 1072}},
     {"type": "con", "pid": 2, "name": "Right", "visible": true, "border": "normal",
      "rect": {"x": 960, "y": 25, "width": 960, "height": 1055},
      "window_rect": {"x": 0, "y": 0, "width": 960, "height": 1055},
      "deco_rect": {"x": 0, "y": 0, "width": 960, "height": 25}}],
   "floating_nodes": [
     {"type": "floating_con", "pid": 3, "name": "Lower", "visible": true,
      "rect": {"x": 100, "y": 100, "width": 200, "height": 200},
      "window_rect": {"x": 0, "y": 0, "width": 200, "height": 200}},
     {"type": "floating_con", "pid": 4, "name": "Upper", "visible": true,
      "rect": {"x": 250, "y": 250, "width": 200, "height": 200},
      "window_rect": {"x": 0, "y": 0, "width": 200, "height": 200}}]},
  {"type": "workspace", "nodes": [
     {"type": "con", "pid": 5, "name": "Hidden", "visible": false,
      "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080},
      "window_rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}}]}]},
 {"type": "output", "nodes": [
  {"type": "workspace", "nodes": [
     {"type": "con", "pid": 6, "name": "Full", "visible": true, "fullscreen_mode": 1,
      "rect": {"x": 1920, "y": 0, "width": 1280, "height": 720},
      "window_rect": {"x": 0, "y": 0, "width": 1280, "height": 720}}],
   "floating_nodes": [
     {"type": "floating_con", "pid": 7, "name": "Behind", "visible": true,
      "rect": {"x": 2000, "y": 100, "width": 300, "height": 300},
      "window_rect": {"x": 0, "y": 0, "width": 300, "height": 300}}]}]}]})";

TEST(SwayTreeTest, TheWindowAtAPointIsTheOneSwayShowsThere) {
  struct Case {
    const char* What;
    int32_t X, Y;
    LayoutBox Frame, Client;
  };
  const Case cases[] = {
      {"tiled, inside its border", 2, 500, {0, 0, 960, 1080}, {4, 4, 952, 1072}},
      {"tiled, on its title bar", 1000, 10, {960, 0, 960, 1080}, {960, 25, 960, 1055}},
      {"floating over tiled", 150, 150, {100, 100, 200, 200}, {100, 100, 200, 200}},
      {"the upper of two floating", 275, 275, {250, 250, 200, 200}, {250, 250, 200, 200}},
      {"fullscreen over floating", 2100, 200, {1920, 0, 1280, 720}, {1920, 0, 1280, 720}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const auto boxes = SwayWindowAt(kStackedTree, c.X, c.Y);
    ASSERT_TRUE(boxes.has_value());
    EXPECT_TRUE(Same(boxes->Frame, c.Frame));
    EXPECT_TRUE(Same(boxes->Client, c.Client));
  }
  // Below the fullscreen window, where no output shows one.
  EXPECT_FALSE(SwayWindowAt(kStackedTree, 2100, 900).has_value());
  for (const char* json : {"", "[1]", R"({"nodes": 5})"}) {
    EXPECT_FALSE(SwayWindowAt(json, 0, 0).has_value()) << json;
  }
}

}  // namespace
}  // namespace glim
