// Reading sway's tree and workspace list: the window of a title among tiled
// and floating ones, the focused one first, the title bar in the frame; JSON
// that is not sway's, and numbers that are no place in a layout, give nothing
// rather than a wrong rectangle.
#include "platform/wayland/sway_tree.h"

#include <gtest/gtest.h>

#include <string>

namespace glim {
namespace {

// Used inside EXPECT_TRUE, so a mismatch prints no numbers; in the loops the SCOPED_TRACE tells
// which case failed.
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
  // Editor shows the arithmetic. The client is window_rect moved by rect's corner: 0+2, 25+0, size
  // 956x1053. The frame adds the 25-pixel title bar above rect: y 25-25 = 0, height 1055+25 =
  // 1080. An empty app id accepts any application. The focused Twin comes second in the tree, so
  // taking the first match would fail the third case, while app id "a" picks the one without
  // focus.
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
  // A matching title is not enough when an app id is given and differs.
  EXPECT_FALSE(FindSwayWindow(kTree, "Editor", "other").has_value());
}

// sway shows floating windows above tiled ones, and a fullscreen window
// above the rest of its workspace, whichever has the focus.
TEST(SwayTreeTest, WindowsShownAboveTheOneFoundAreNamed) {
  // Builds one undecorated window, so its frame and its client area are the same box. `more` is
  // spliced in just before the closing brace and must therefore begin with a comma.
  const auto view = [](const char* type, const char* name, int x, int y, int w, int h,
                       const char* more = "") {
    const std::string rect = "{\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
                             ", \"width\": " + std::to_string(w) +
                             ", \"height\": " + std::to_string(h) + "}";
    // window_rect is relative to the window's own rect, hence the corner 0, 0 wherever the window
    // stands.
    const std::string own = "{\"x\": 0, \"y\": 0, \"width\": " + std::to_string(w) +
                            ", \"height\": " + std::to_string(h) + "}";
    return std::string("{\"type\": \"") + type + "\", \"pid\": 1, \"name\": \"" + name +
           "\", \"border\": \"none\", \"rect\": " + rect + ", \"window_rect\": " + own + more + "}";
  };
  // Either list may be empty; several windows in one list are joined with commas by the caller.
  const auto workspace = [](const std::string& tiled, const std::string& floating) {
    return "{\"type\": \"workspace\", \"nodes\": [" + tiled + "], \"floating_nodes\": [" +
           floating + "]}";
  };
  const auto tree = [](const std::string& workspaces) {
    return R"({"type": "root", "nodes": [{"type": "output", "nodes": [)" + workspaces + "]}]}";
  };
  // Report takes columns 0 to 959 and Other 960 to 1919. Calc at x 800 with width 400 reaches over
  // both, columns 800 to 1199; at x 1000 it starts clear of Report.
  const std::string tiled = view("con", "Report", 0, 0, 960, 1080);
  const std::string beside = view("con", "Other", 960, 0, 960, 1080);
  struct Case {
    const char* what;
    std::string json;
    const char* title;
    const char* frame_covered_by;
  };
  // A window is named only if it overlaps the one found, is on the same workspace and is shown
  // above it. Each of these is left out in some case: Calc at x 1000 does not overlap, Calc on the
  // second workspace does not count despite its overlapping coordinates, and Calc over the
  // fullscreen Film lies below it. Film is listed among the tiled windows, so its fullscreen_mode
  // alone puts it above Report.
  const Case cases[] = {
      {"a floating window over a tiled one",
       tree(workspace(tiled + "," + beside, view("floating_con", "Calc", 800, 300, 400, 300))),
       "Report", "Calc"},
      {"a floating window beside it",
       tree(workspace(tiled, view("floating_con", "Calc", 1000, 300, 400, 300))), "Report", ""},
      {"the floating window itself",
       tree(workspace(tiled, view("floating_con", "Calc", 800, 300, 400, 300))), "Calc", ""},
      {"a floating window on another workspace",
       tree(workspace(tiled, "") + "," +
            workspace("", view("floating_con", "Calc", 800, 300, 400, 300))),
       "Report", ""},
      {"a fullscreen window of its workspace",
       tree(workspace(
           tiled + "," + view("con", "Film", 0, 0, 1920, 1080, ", \"fullscreen_mode\": 1"), "")),
       "Report", "Film"},
      {"the fullscreen window itself",
       tree(workspace(view("con", "Film", 0, 0, 1920, 1080, ", \"fullscreen_mode\": 1"),
                      view("floating_con", "Calc", 800, 300, 400, 300))),
       "Film", ""},
      {"tiled windows side by side", tree(workspace(tiled + "," + beside, "")), "Report", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto boxes = FindSwayWindow(c.json, c.title, "");
    ASSERT_TRUE(boxes.has_value()) << c.json;
    // An empty name means that nothing covers the frame.
    EXPECT_EQ(boxes->FrameCoveredBy, c.frame_covered_by);
  }
}

TEST(SwayTreeTest, JsonThatIsNotSwaysGivesNothing) {
  // The first two inputs do not parse. The others are valid JSON of the wrong shape: an array of
  // numbers, a number where a list of nodes belongs, and a window with the right title whose rect
  // is a string. Both readers get each input, so neither may rely on the kind of value at the top.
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
  // The focused workspace is second in the list, so taking the first would fail. Its corner stays
  // in layout coordinates, x 1920, and is not moved to 0.
  const auto area = FocusedSwayWorkspace(kWorkspaces);
  ASSERT_TRUE(area.has_value());
  EXPECT_TRUE(Same(*area, LayoutBox{1920, 0, 1280, 690}));
  // With no workspace focused there is no area, rather than that of some other workspace.
  EXPECT_FALSE(FocusedSwayWorkspace(R"([{"name": "1", "focused": false}])").has_value());
}

// Every number of a rectangle is an integer within ±2^20 (a size within
// 0..2^20); anything else leaves the window, or the workspace, without one.
TEST(SwayTreeTest, NumbersBeyondTheLayoutGiveNothing) {
  struct Case {
    const char* Field;
    const char* Value;
    bool Kept;
  };
  // 1048576 is 2^20 and still allowed, 1048577 is one past it. The large values catch narrowing:
  // 4294967296 cut to 32 bits would be 0, and 18446744073709551615 cut to a signed 64-bit number
  // would be -1. "100.0" is refused although its value is whole, so a number written with a
  // fraction does not count as an integer.
  const Case cases[] = {
      {"x", "1048576", true},          {"x", "-1048576", true},
      {"width", "1048576", true},      {"x", "1048577", false},
      {"y", "-1048577", false},        {"width", "-1", false},
      {"x", "2147483647", false},      {"y", "-2147483648", false},
      {"height", "4294967296", false}, {"width", "18446744073709551615", false},
      {"x", "1e300", false},           {"y", "-1e300", false},
      {"width", "1.5", false},         {"height", "100.0", false},
      {"x", "\"5\"", false},           {"y", "null", false},
      {"width", "true", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + "=" + c.Value);
    std::string rect = R"({"x": 0, "y": 0, "width": 10, "height": 10})";
    const std::string key = std::string("\"") + c.Field + "\": ";
    // Swaps one value in the JSON text. For "x" the key starts at index 1 and is 5 characters
    // long, so the value starts at 6 and ends before the comma at 7. "height" is last, so its
    // value ends at the brace instead.
    const size_t at = rect.find(key) + key.size();
    rect.replace(at, rect.find_first_of(",}", at) - at, c.Value);
    const std::string fits = R"({"x": 0, "y": 0, "width": 10, "height": 10})";
    const auto view = [](const char* border, const std::string& rect, const std::string& window,
                         const std::string& deco) {
      return std::string(R"({"type": "con", "pid": 1, "name": "X", "border": ")") + border +
             R"(", "rect": )" + rect + R"(, "window_rect": )" + window + R"(, "deco_rect": )" +
             deco + "}";
    };
    // The same altered rectangle is tried in turn as rect, window_rect and deco_rect while the
    // other two stay valid, so a failure points to the one role that is not checked.
    EXPECT_EQ(FindSwayWindow(view("none", rect, fits, fits), "X", "").has_value(), c.Kept);
    EXPECT_EQ(FindSwayWindow(view("none", fits, rect, fits), "X", "").has_value(), c.Kept);
    // The border is "normal" here, as for Editor above, where the title bar is part of the frame.
    EXPECT_EQ(FindSwayWindow(view("normal", fits, fits, rect), "X", "").has_value(), c.Kept);
    // The workspace reader must keep the same limits as the window search.
    const std::string workspaces = R"([{"focused": true, "rect": )" + rect + "}]";
    EXPECT_EQ(FocusedSwayWorkspace(workspaces).has_value(), c.Kept);
  }
}

// The tree is searched with a stack of its own: 100,000 levels of nesting
// are no deeper than the call stack would hold.
TEST(SwayTreeTest, DeeplyNestedWindowIsFound) {
  // Each level adds 28 characters, so the text is about 2.8 MB. Parsing it and freeing the result
  // must cope with this depth as well as the search.
  constexpr int kLevels = 100000;
  std::string tree;
  for (int i = 0; i < kLevels; ++i) tree += R"({"type": "con", "nodes": [)";
  tree += R"({"type": "con", "pid": 1, "name": "Deep", "border": "none",
              "rect": {"x": 5, "y": 6, "width": 7, "height": 8},
              "window_rect": {"x": 0, "y": 0, "width": 7, "height": 8}})";
  // Closes exactly as many levels as were opened; otherwise the text would be malformed and the
  // window could not be found for that reason alone.
  for (int i = 0; i < kLevels; ++i) tree += "]}";
  const auto boxes = FindSwayWindow(tree, "Deep", "");
  ASSERT_TRUE(boxes.has_value());
  // The window has no deco_rect and no border, so its frame is plainly its rect.
  EXPECT_TRUE(Same(boxes->Frame, LayoutBox{5, 6, 7, 8}));
  // A title that is not in the tree makes the search go through every level and still end with
  // nothing.
  EXPECT_FALSE(FindSwayWindow(tree, "Shallow", "").has_value());
}

}  // namespace
}  // namespace glim
