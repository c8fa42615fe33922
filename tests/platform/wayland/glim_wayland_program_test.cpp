// The real program on headless sway: it chooses the Wayland backend by
// WAYLAND_DISPLAY, and every file format holds what the test window paints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/output/writer_fixtures.h"
#include "tests/platform/wayland/sway_fixture.h"
#include "tests/support/process.h"
#include "tests/support/required.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

using namespace glim::testing_writers;

class WaylandProgramTest : public SharedSwayTest {
 protected:
  // glim with the compositor's socket and no X display.
  CommandResult Glim(std::vector<std::string> args, const std::string& wayland) {
    args.insert(args.begin(), GLIM_PROGRAM);
    return RunCommand(args, std::chrono::seconds(30), "",
                      {"WAYLAND_DISPLAY=" + wayland, "DISPLAY="});
  }
  std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }

  TempDir dir_;
};

int64_t Differences(const Decoded& d, int left, int top, int seed, int tolerance,
                    std::string* first) {
  int64_t differ = 0;
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x) {
      const PatternColor want = PatternAt(left + x, top + y, seed);
      const uint8_t* got = &d.rgb[(static_cast<size_t>(y) * d.width + x) * 3];
      if (std::abs(got[0] - want.Red) <= tolerance && std::abs(got[1] - want.Green) <= tolerance &&
          std::abs(got[2] - want.Blue) <= tolerance) {
        continue;
      }
      if (differ++ == 0) {
        *first = "at (" + std::to_string(x) + "," + std::to_string(y) + ")";
      }
    }
  }
  return differ;
}

// Mean absolute difference per channel from the pattern of `seed`.
double MeanError(const Decoded& d, int left, int top, int seed) {
  int64_t sum = 0;
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x) {
      const PatternColor want = PatternAt(left + x, top + y, seed);
      const uint8_t* got = &d.rgb[(static_cast<size_t>(y) * d.width + x) * 3];
      sum += std::abs(got[0] - want.Red) + std::abs(got[1] - want.Green) +
             std::abs(got[2] - want.Blue);
    }
  }
  return static_cast<double>(sum) / (3.0 * d.width * d.height);
}

TEST_F(WaylandProgramTest, EveryLosslessFormatHoldsTheWindowsPixels) {
  ShowWindow(7);
  struct Case {
    const char* Extension;
    std::vector<std::string> Options;
  };
  const Case cases[] = {{"png", {}}, {"bmp", {"/bpp=24"}}, {"bmp", {"/bpp=32"}}, {"tif", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Extension);
    const std::string path = File(std::string("full.") + c.Extension);
    std::vector<std::string> args = {"/full", "/file=" + path};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const CommandResult r = Glim(args, sway_->WaylandSocket());
    ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
    // The X11 backend's note on Wayland sessions would mean it was chosen.
    EXPECT_EQ(r.Err, "");
    const std::string extension = c.Extension;
    const Decoded d = extension == "png"   ? DecodePng(ReadAll(path))
                      : extension == "bmp" ? DecodeBmp(ReadAll(path))
                                           : DecodeTiffFile(path);
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.width, 1920);
    ASSERT_EQ(d.height, 1080);
    std::string first;
    EXPECT_EQ(Differences(d, 0, 0, 7, 0, &first), 0) << first;
  }
}

TEST_F(WaylandProgramTest, JpegAndGifOfARectangle) {
  ShowWindow(8);
  const std::string jpeg = File("part.jpg");
  CommandResult r = Glim({"/l=300", "/t=200", "/w=640", "/h=480", "/quality=100", "/file=" + jpeg},
                         sway_->WaylandSocket());
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  const Decoded d = DecodeJpeg(ReadAll(jpeg));
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.width, 640);
  ASSERT_EQ(d.height, 480);
  // JPEG is lossy and the pattern has sharp edges: the mean error stays
  // small, where a shifted, flipped or swapped image would be far off.
  // (Chroma subsampling blurs the pattern's colours even at quality 100.)
  const double error = MeanError(d, 300, 200, 8);
  EXPECT_LT(error, 10.0);
  for (const auto& [dx, dy] : {std::pair{4, 0}, std::pair{0, 4}, std::pair{-4, -4}}) {
    EXPECT_GT(MeanError(d, 300 + dx, 200 + dy, 8), 2 * error) << "shifted " << dx << "," << dy;
  }

  const std::string gif = File("part.gif");
  r = Glim({"/l=300", "/t=200", "/w=640", "/h=480", "/file=" + gif}, sway_->WaylandSocket());
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  const ByteBuffer bytes = ReadAll(gif);
  ASSERT_GE(bytes.size(), 10u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "GIF8");
  EXPECT_EQ(U16At(bytes, 6), 640u);
  EXPECT_EQ(U16At(bytes, 8), 480u);
}

TEST_F(WaylandProgramTest, RectangleAndCursorRequest) {
  ShowWindow(9);
  const std::string path = File("rect.png");
  // No pointer device exists, so /cursor adds nothing to the window's pixels.
  const CommandResult r =
      Glim({"/l=1000", "/t=700", "/w=1200", "/h=500", "/cursor", "/file=" + path},
           sway_->WaylandSocket());
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  const Decoded d = DecodePng(ReadAll(path));
  ASSERT_TRUE(d.ok) << d.error;
  // Clipped at the screen's right and bottom edges.
  ASSERT_EQ(d.width, 920);
  ASSERT_EQ(d.height, 380);
  std::string first;
  EXPECT_EQ(Differences(d, 1000, 700, 9, 0, &first), 0) << first;
}

// grim, the wlroots screenshot tool, reads the same screen copy: its PNG and
// glim's decode to the same pixels.
TEST_F(WaylandProgramTest, SamePixelsAsGrim) {
  if (!ProgramOnPath("grim")) GLIM_SKIP_MISSING("grim is not installed");
  ShowWindow(10);
  const std::string ours = File("glim.png"), theirs = File("grim.png");
  CommandResult r = Glim({"/full", "/file=" + ours}, sway_->WaylandSocket());
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  r = RunCommand({"grim", theirs}, std::chrono::seconds(30), "",
                 {"WAYLAND_DISPLAY=" + sway_->WaylandSocket()});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  const Decoded a = DecodePng(ReadAll(ours)), b = DecodePng(ReadAll(theirs));
  ASSERT_TRUE(a.ok && b.ok) << a.error << b.error;
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_TRUE(a.rgb == b.rgb);
  std::string first;
  EXPECT_EQ(Differences(a, 0, 0, 10, 0, &first), 0) << first;
}

// /monitor counts the outputs by where they lie, whatever order the
// compositor announces them in (it differs between sway's versions): the one
// at the layout's origin first, then left to right, then top to bottom.
TEST(WaylandMonitorTest, MonitorsAreNumberedByTheirPlace) {
  if (!SwayServer::Installed()) GLIM_SKIP_MISSING("sway is not installed");
  struct Case {
    const char* layout;
    const char* window_output;  // where the pattern window is shown
    int width, height;          // of that output
    const char* monitor;        // the number that must capture it
  };
  const Case cases[] = {
      {"output HEADLESS-1 resolution 1920x1080 position 0 0\n"
       "output HEADLESS-2 resolution 1280x720 position 1920 200",
       "HEADLESS-2", 1280, 720, "/monitor=2"},
      // The first output the compositor makes lies right of the second.
      {"output HEADLESS-1 resolution 1280x720 position 1024 0\n"
       "output HEADLESS-2 resolution 1024x768 position 0 0",
       "HEADLESS-2", 1024, 768, "/monitor=1"},
      {"output HEADLESS-1 resolution 1280x720 position 1024 0\n"
       "output HEADLESS-2 resolution 1024x768 position 0 0",
       "HEADLESS-1", 1280, 720, "/monitor=2"},
      // Nothing at the origin: left to right.
      {"output HEADLESS-1 resolution 800x600 position 900 100\n"
       "output HEADLESS-2 resolution 640x480 position 100 100",
       "HEADLESS-1", 800, 600, "/monitor=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + c.monitor);
    SwayServer sway;
    std::string problem;
    ASSERT_TRUE(sway.Start(2, c.layout, &problem)) << problem;
    TestWindowProcess window;
    ASSERT_TRUE(sway.Command(std::string("focus output ") + c.window_output));
    ASSERT_TRUE(window.Start(sway.WaylandSocket(), "shown", 17));
    ASSERT_TRUE(window.WaitShown(c.width, c.height));
    TempDir dir;
    const std::string path = dir.Path() + "/monitor.png";
    const CommandResult r =
        RunCommand({GLIM_PROGRAM, c.monitor, "/file=" + path}, std::chrono::seconds(30), "",
                   {"WAYLAND_DISPLAY=" + sway.WaylandSocket(), "DISPLAY="});
    ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
    const Decoded d = DecodePng(ReadAll(path));
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.width, c.width);
    ASSERT_EQ(d.height, c.height);
    std::string first;
    EXPECT_EQ(Differences(d, 0, 0, 17, 0, &first), 0) << first;
  }
}

// glim opens no window on Wayland: a box's text goes to standard output.
TEST_F(WaylandProgramTest, VersionBoxOnStandardOutput) {
  const CommandResult r = Glim({"/version"}, sway_->WaylandSocket());
  ASSERT_TRUE(r.Exited);
  EXPECT_EQ(r.ExitStatus, 0);
  EXPECT_EQ(r.Out.rfind("Glimmerstroke 3.0\n", 0), 0u) << r.Out;
  EXPECT_EQ(r.Out.find('\r'), std::string::npos) << "lines end as on POSIX";
  EXPECT_EQ(r.Err, "");
}

// A WAYLAND_DISPLAY that names no compositor leaves glim on X11, which says
// both that it sees only X clients and that it has no X display.
TEST_F(WaylandProgramTest, NoCompositorFallsBackToX11) {
  const std::string path = File("none.png");
  const CommandResult r = Glim({"/full", "/file=" + path}, dir_.Path() + "/no-such-socket");
  ASSERT_TRUE(r.Exited);
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_NE(r.Err.find("only X clients can be seen"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("cannot open display"), std::string::npos) << r.Err;
}

}  // namespace
}  // namespace glim::test
