// The real program against the real desktop portal (xdg-desktop-portal with
// its wlr backend) on headless sway: what the portal hands over is the
// screen, cut where asked, asked for once per capture and not left behind.
#include "tests/platform/wayland/portal_stack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/output/writer_fixtures.h"
#include "tests/platform/wayland/pattern_png.h"
#include "tests/platform/wayland/sway_fixture.h"
#include "tests/support/process.h"
#include "tests/support/program_copy.h"
#include "tests/support/required.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

using namespace glim::testing_writers;

class PortalStackTest : public SharedSwayTest {
 protected:
  void SetUp() override {
    SharedSwayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (const std::string missing = PortalStack::Missing(); !missing.empty()) {
      GLIM_SKIP_MISSING(missing);
    }
    ASSERT_FALSE(glim_.Path().empty()) << glim_.Problem();
    std::string problem;
    ASSERT_TRUE(stack_.Start(sway_->WaylandSocket(), &problem)) << problem;
  }

  // glim as the portal's user in its namespace, the portal named as the
  // desktop, the files in the stack's output folder. On a loaded machine the
  // portal's answer may come late enough for glim to say that it waits: that
  // line is taken out of the standard error returned.
  CommandResult Glim(const std::vector<std::string>& args) {
    std::vector<std::string> argv = stack_.Inside();
    argv.push_back(glim_.Path());
    argv.insert(argv.end(), args.begin(), args.end());
    CommandResult r =
        RunCommand(argv, std::chrono::seconds(30), "",
                   {"GLIM_DESKTOP=portal", "WAYLAND_DISPLAY=" + sway_->WaylandSocket(),
                    "DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=" + stack_.BusAddress()});
    const std::string waiting =
        "glim: waiting for the desktop to answer the screenshot request (it may be asking "
        "whether to allow it)\n";
    if (const size_t at = r.Err.find(waiting); at != std::string::npos) {
      r.Err.erase(at, waiting.size());
    }
    return r;
  }
  std::string File(const std::string& name) const { return stack_.OutputFolder() + "/" + name; }

  // `path` decodes to `width` x `height` pixels of the pattern of `seed`
  // seen from the screen's (left, top).
  void ExpectPattern(const std::string& path, int left, int top, int width, int height, int seed) {
    EXPECT_EQ(PatternPngMismatch(path, left, top, width, height, seed), "");
  }

  // The portal's user runs glim from where it may reach it.
  ProgramCopy glim_{GLIM_PROGRAM};
  PortalStack stack_;
};

TEST_F(PortalStackTest, FullScreenIsTheWindowsPattern) {
  ShowWindow(21);
  const CommandResult r = Glim({"/full", "/file=" + File("full.png")});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err << stack_.Logs();
  EXPECT_EQ(r.Err, "");
  ExpectPattern(File("full.png"), 0, 0, 1920, 1080, 21);
  EXPECT_EQ(stack_.ScreenshotRequests(), 1);
  EXPECT_EQ(stack_.NonInteractiveScreenshots(), 1);
}

// The pointer is the portal's to draw; headless sway has none, so /cursor
// adds nothing but glim's word that it cannot choose.
TEST_F(PortalStackTest, RectanglesAreCutAtTheirPlace) {
  ShowWindow(22);
  struct Case {
    int Left, Top, Width, Height;
    int SavedWidth, SavedHeight;  // clipped at the screen's edges
  };
  const Case cases[] = {{300, 200, 640, 480, 640, 480}, {1000, 700, 1200, 500, 920, 380}};
  for (const Case& c : cases) {
    const std::string path = File("rect" + std::to_string(c.Left) + ".png");
    const CommandResult r = Glim({"/l=" + std::to_string(c.Left), "/t=" + std::to_string(c.Top),
                                  "/w=" + std::to_string(c.Width), "/h=" + std::to_string(c.Height),
                                  "/cursor", "/file=" + path});
    ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err << stack_.Logs();
    EXPECT_NE(r.Err.find("the desktop portal decides whether the cursor shows"), std::string::npos)
        << r.Err;
    ExpectPattern(path, c.Left, c.Top, c.SavedWidth, c.SavedHeight, 22);
  }
}

// Each capture of a series is a screenshot of its own.
TEST_F(PortalStackTest, SeriesAsksThePortalForEachCapture) {
  ShowWindow(23);
  const CommandResult r =
      Glim({"/full", "/series=2", "/interval=100", "/file=" + File("series.png")});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err << stack_.Logs();
  EXPECT_EQ(stack_.ScreenshotRequests(), 2);
  EXPECT_EQ(stack_.NonInteractiveScreenshots(), 2);
  ExpectPattern(File("series000.png"), 0, 0, 1920, 1080, 23);
  ExpectPattern(File("series001.png"), 0, 0, 1920, 1080, 23);
}

// xdg-desktop-portal-wlr writes each screenshot to /tmp/out.png and leaves
// it; glim removes the file the portal made for its request.
TEST_F(PortalStackTest, ThePortalsNewFileIsRemoved) {
  ShowWindow(24);
  const std::string portal_file = stack_.PrivatePath("/tmp/out.png");
  struct stat st{};
  ASSERT_NE(stat(portal_file.c_str(), &st), 0) << "a file stands at the portal's /tmp/out.png";
  const CommandResult r = Glim({"/full", "/file=" + File("full.png")});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err << stack_.Logs();
  ExpectPattern(File("full.png"), 0, 0, 1920, 1080, 24);
  EXPECT_NE(stat(portal_file.c_str(), &st), 0) << "the portal's /tmp/out.png is still there";
  EXPECT_EQ(r.Err, "");
}

// A file that stood at /tmp/out.png before the request is written over by
// the portal: glim reads the new picture, but cannot tell that file from one
// of the user's, so it keeps it and says so.
TEST_F(PortalStackTest, AFileThatStoodThereBeforeIsReadAndKept) {
  ShowWindow(25);
  const std::string portal_file = stack_.PrivatePath("/tmp/out.png");
  WriteFileBytes(portal_file, "stale");
  ASSERT_EQ(chown(portal_file.c_str(), 65534, 65534), 0);
  const CommandResult r = Glim({"/full", "/file=" + File("full.png")});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err << stack_.Logs();
  ExpectPattern(File("full.png"), 0, 0, 1920, 1080, 25);
  struct stat st{};
  EXPECT_EQ(stat(portal_file.c_str(), &st), 0) << "the file that stood there was removed";
  EXPECT_NE(r.Err.find("glim: kept the desktop portal's image /tmp/out.png: "), std::string::npos)
      << r.Err;
}

}  // namespace
}  // namespace glim::test
