// The real program on the desktop portal (GLIM_DESKTOP=portal), with the
// fake portal on a private session bus and no compositor: the screen is the
// fake's image, and what the portal cannot give is said once.
#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "process.h"
#include "session_bus.h"
#include "tests/output/writer_fixtures.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

using namespace glim::testing_writers;

// Each test picks how the portal answers with StartBus, runs the program with Glim, then checks
// its exit status, its error text, the number of portal calls and the saved pixels. StartBus
// passes image_ on, so a test that wants another picture must set image_ before calling it;
// screen_ keeps the pixels decoded in SetUp.
class PortalProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SessionBus::Installed()) GTEST_SKIP() << "dbus-daemon is not installed";
    // Decoded before the test body can change image_, so the expected pixels are those of the
    // corpus picture in each test.
    screen_ = DecodePng(ReadAll(image_));
    ASSERT_TRUE(screen_.ok) << screen_.error;
  }

  void StartBus(const std::string& answer) {
    std::string problem;
    ASSERT_TRUE(bus_.Start({"--answer=" + answer, "--image=" + image_, "--out=" + Shots(),
                            "--record=" + File("record")},
                           &problem))
        << problem;
  }
  std::string Shots() const { return dir_.Path(); }
  std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }

  // Runs the built program on the private bus with a limit of 60 seconds. `desktop` becomes
  // GLIM_DESKTOP, so a test can also ask for a name the program does not know.
  CommandResult Glim(std::vector<std::string> args, const std::string& desktop = "portal") {
    args.insert(args.begin(), GLIM_PROGRAM);
    return RunCommand(args, std::chrono::seconds(60), "",
                      {"GLIM_DESKTOP=" + desktop, "DBUS_SESSION_BUS_ADDRESS=" + bus_.Address(),
                       "WAYLAND_DISPLAY=", "DISPLAY="});
  }
  // Counts the lines of the record file; a file that does not exist counts as 0.
  size_t PortalCalls() const {
    std::ifstream in(File("record"));
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }
  // The pixels of `d` against the screen's block at (left, top).
  void ExpectScreenBlock(const Decoded& d, int left, int top, int width, int height) {
    // The sizes are asserted first because the loops index d.rgb by the expected width and height.
    ASSERT_EQ(d.width, width);
    ASSERT_EQ(d.height, height);
    // Differing channel values are summed, so a wrong picture gives one failure with a count
    // instead of one per pixel.
    int64_t differ = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const size_t at = (static_cast<size_t>(y) * width + x) * 3;
        // Both buffers hold 3 bytes per pixel, row after row. For a block at (300, 200), its pixel
        // (0, 0) is compared with screen pixel 200 * screen_.width + 300.
        const size_t from = (static_cast<size_t>(top + y) * screen_.width + left + x) * 3;
        for (int c = 0; c < 3; ++c) differ += d.rgb[at + c] != screen_.rgb[from + c];
      }
    }
    EXPECT_EQ(differ, 0);
  }

  // Declared before bus_ and so destroyed after it: the bus is gone before the folder its files
  // are in.
  TempDir dir_;
  std::string image_ = std::string(GLIM_SOURCE_DIR) + "/bench/corpus/01-docs-browser.png";
  Decoded screen_;
  SessionBus bus_;
};

TEST_F(PortalProgramTest, TheWholeScreenInEveryLosslessFormat) {
  StartBus("ok");
  struct Case {
    const char* Extension;
    std::vector<std::string> Options;
  };
  const Case cases[] = {{"png", {}}, {"bmp", {"/bpp=24"}}, {"tif", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Extension);
    const std::string path = File(std::string("full.") + c.Extension);
    std::vector<std::string> args = {"/full", "/file=" + path};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const CommandResult r = Glim(args);
    ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const std::string extension = c.Extension;
    const Decoded d = extension == "png"   ? DecodePng(ReadAll(path))
                      : extension == "bmp" ? DecodeBmp(ReadAll(path))
                                           : DecodeTiffFile(path);
    ASSERT_TRUE(d.ok) << d.error;
    ExpectScreenBlock(d, 0, 0, screen_.width, screen_.height);
  }
  // One bus served the three runs and its record grew with each: one portal call per format.
  EXPECT_EQ(PortalCalls(), 3u);
  // The portal's own files were read and removed: only glim's are left.
  for (const auto& name : FolderEntries(Shots())) {
    // rfind at position 0 can match only at the start, so this is a test for the prefix "shot ".
    EXPECT_EQ(name.rfind("shot ", 0), std::string::npos) << name;
  }
}

TEST_F(PortalProgramTest, RectanglesAreCutFromTheScreen) {
  StartBus("ok");
  struct Case {
    std::vector<std::string> Options;
    int Left, Top, Width, Height;  // the block expected
  };
  // The second block follows from a screen of 1920x1080: 1920 - 1800 = 120 wide and 1080 - 1000 =
  // 80 high.
  const Case cases[] = {
      {{"/l=300", "/t=200", "/w=640", "/h=480"}, 300, 200, 640, 480},
      // Past the right and bottom edges: cut at the screen's edge.
      {{"/l=1800", "/t=1000", "/w=400", "/h=300"}, 1800, 1000, 120, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Options[0]);
    // Both cases write the same file. Their sizes differ, so a file left from the first would fail
    // the size check of the second.
    const std::string path = File("part.png");
    std::vector<std::string> args = c.Options;
    args.push_back("/file=" + path);
    const CommandResult r = Glim(args);
    ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
    const Decoded d = DecodePng(ReadAll(path));
    ASSERT_TRUE(d.ok) << d.error;
    ExpectScreenBlock(d, c.Left, c.Top, c.Width, c.Height);
  }
}

TEST_F(PortalProgramTest, ASeriesTakesAScreenshotPerCaptureAndSaysEachLimitOnce) {
  StartBus("ok");
  const CommandResult r = Glim({"/workarea", "/cursor", "/clipboard", "/series=3", "/interval=100",
                                "/file=" + File("s.png")});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  // Each capture of the series asks the portal anew; one screenshot used three times would leave a
  // count of 1.
  EXPECT_EQ(PortalCalls(), 3u);
  // The series puts a three-digit number, from 000, between the name and its extension.
  for (const char* name : {"s000.png", "s001.png", "s002.png"}) {
    SCOPED_TRACE(name);
    const Decoded d = DecodePng(ReadAll(File(name)));
    ASSERT_TRUE(d.ok) << d.error;
    ExpectScreenBlock(d, 0, 0, screen_.width, screen_.height);  // the work area is the screen
  }
  // Compared whole: each limit must appear once despite three captures, in this order and with
  // nothing else on the error output.
  EXPECT_EQ(r.Err,
            "glim: the desktop portal gives no work area: the whole screen stands for it\n"
            "glim: the desktop portal decides whether the cursor shows\n"
            "glim: this compositor offers no clipboard access for programs without a window "
            "(zwlr_data_control_manager_v1)\n");
}

TEST_F(PortalProgramTest, WindowsAreNotFoundAndSaidSo) {
  StartBus("ok");
  // Two messages are expected, the portal's general limit and the window asked for. Both are
  // searched for, so other text may stand around them.
  const CommandResult r = Glim({"/win=Calculator", "/file=" + File("w.png")});
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_NE(r.Err.find("glim: the desktop portal gives no windows: /active and /win find none\n"),
            std::string::npos)
      << r.Err;
  EXPECT_NE(r.Err.find("window \"Calculator\" not found"), std::string::npos) << r.Err;
}

// Runs each kind of refusal against a bus of its own. A file already stands at the exact path
// given, and neither it may change nor a numbered file of the series appear.
TEST_F(PortalProgramTest, AFailedScreenshotSavesNothingAndKeepsTheFileThere) {
  struct Case {
    const char* Answer;
    const char* Says;
  };
  const Case cases[] = {
      {"cancel", "glim: the desktop portal's screenshot was cancelled\n"},
      {"refuse", "glim: the desktop portal refused the screenshot: Screenshots are not allowed\n"},
      {"remote-uri",
       "glim: the desktop portal's image is not a local file: https://example.org/shot.png\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Answer);
    StartBus(c.Answer);
    const std::string path = File("kept.png");
    WriteFileBytes(path, "the user's earlier file");
    const CommandResult r = Glim({"/full", "/series=2", "/file=" + path});
    ASSERT_TRUE(r.Exited) << r.Problem;
    EXPECT_EQ(r.ExitStatus, 1);
    // Only the start of the error text is fixed; more may follow the portal's reason.
    EXPECT_EQ(r.Err.rfind(c.Says, 0), 0u) << r.Err;
    // The series ends at the first failure, as with a lost display.
    EXPECT_EQ(PortalCalls(), 1u);
    EXPECT_EQ(ReadFileBytes(path), "the user's earlier file");
    for (const char* name : {"kept000.png", "kept001.png"}) EXPECT_FALSE(PathExists(File(name)));
    // The next case starts its own bus and expects exactly 1 call, so the old bus is stopped and
    // its record removed; lines left over would be counted again.
    bus_.Stop();
    unlink(File("record").c_str());
  }
}

TEST_F(PortalProgramTest, AnOlderFileTheURINamesIsReadButKept) {
  // A portal that names a file it did not write for this request (here the
  // user's own, an hour old) must never cost the user that file.
  image_ = File("users-own.png");
  WriteFileBytes(image_,
                 ReadFileBytes(std::string(GLIM_SOURCE_DIR) + "/bench/corpus/01-docs-browser.png"));
  // Set after the file is written, since writing would move its modification time back to now.
  // 3600 seconds make it clearly older than the request.
  const time_t hour_ago = time(nullptr) - 3600;
  const struct utimbuf times { hour_ago, hour_ago };
  ASSERT_EQ(utime(image_.c_str(), &times), 0);
  StartBus("given");
  const CommandResult r = Glim({"/full", "/file=" + File("g.png")});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  // The copy holds the same bytes SetUp decoded, so screen_ is still the right picture to compare
  // with.
  const Decoded d = DecodePng(ReadAll(File("g.png")));
  ASSERT_TRUE(d.ok) << d.error;
  ExpectScreenBlock(d, 0, 0, screen_.width, screen_.height);
  ASSERT_TRUE(PathExists(image_));
  // Compared inside EXPECT_TRUE, so a mismatch does not print two whole image files.
  EXPECT_TRUE(ReadFileBytes(image_) ==
              ReadFileBytes(std::string(GLIM_SOURCE_DIR) + "/bench/corpus/01-docs-browser.png"));
}

TEST_F(PortalProgramTest, ADamagedImageIsReportedNotSaved) {
  image_ = File("damaged.png");
  // The first 5000 bytes keep the PNG signature and header but lose the end of the file, so it
  // still looks like a PNG and fails only while being decoded.
  WriteFileBytes(image_,
                 ReadFileBytes(std::string(GLIM_SOURCE_DIR) + "/bench/corpus/01-docs-browser.png")
                     .substr(0, 5000));
  StartBus("ok");
  const CommandResult r = Glim({"/full", "/file=" + File("d.png")});
  EXPECT_EQ(r.ExitStatus, 1);
  // The path named is the portal's "shot 1.png" in the shots folder, not damaged.png. The
  // comparison stops after the colon, which leaves the wording of the decoder's reason open.
  EXPECT_EQ(r.Err.rfind("glim: cannot read the image " + Shots() + "/shot 1.png: ", 0), 0u)
      << r.Err;
  EXPECT_FALSE(PathExists(File("d.png")));
}

TEST_F(PortalProgramTest, AnUnknownDesktopNameIsSaidAndTheUsualChoiceMade) {
  // The portal is up and would answer, so the count of 0 below shows that the program did not turn
  // to it, rather than that it could not reach it.
  StartBus("ok");
  const CommandResult r = Glim({"/full", "/file=" + File("u.png")}, "gnome");
  EXPECT_EQ(r.Err.rfind("glim: GLIM_DESKTOP=gnome is none of x11, wayland and portal; the "
                        "desktop is chosen as without it\n",
                        0),
            0u)
      << r.Err;
  // No compositor and no X display here: nothing to capture, and no portal call.
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_EQ(PortalCalls(), 0u);
}

}  // namespace
}  // namespace glim::test
