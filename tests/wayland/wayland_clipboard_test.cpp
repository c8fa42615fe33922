// The clipboard on headless sway: after glim has ended, wl-paste reads the
// capture as image/png and image/bmp, and the serving process gives way to
// the next program that takes the selection.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "process.h"
#include "sway_fixture.h"
#include "tests/output/writer_fixtures.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

using namespace glim::testing_writers;

// Processes whose command line holds `text`: the serving child is a fork of
// glim, so it keeps glim's arguments.
int CountProcessesWith(const std::string& text) {
  int count = 0;
  DIR* proc = opendir("/proc");
  // A failed open gives -1, which no expected count equals, so it can't pass for "no process
  // left".
  if (!proc) return -1;
  while (const dirent* entry = readdir(proc)) {
    // Only entries that start with a digit are processes; /proc also holds names such as "self"
    // and "meminfo".
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream in(std::string("/proc/") + entry->d_name + "/cmdline", std::ios::binary);
    // Arguments are separated by NUL bytes, so the file is read whole as binary and searched as
    // one string. A process that ends between the listing and the open reads as empty and isn't
    // counted.
    const std::string cmdline((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (cmdline.find(text) != std::string::npos) ++count;
  }
  closedir(proc);
  return count;
}

class WaylandClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SwayServer::Installed() || !ProgramOnPath("wl-paste")) {
      GTEST_SKIP() << "sway or wl-clipboard is not installed";
    }
    std::string problem;
    ASSERT_TRUE(sway_.Start(1, "output HEADLESS-1 resolution 1920x1080 position 0 0", &problem))
        << problem;
    // The 13 must match the one given to PatternAt in ExpectPattern, or every comparison is
    // against another pattern.
    ASSERT_TRUE(window_.Start(sway_.WaylandSocket(), "clipboard", 13));
    ASSERT_TRUE(window_.WaitShown(1920, 1080));
  }

  CommandResult Run(std::vector<std::string> args) {
    return RunCommand(args, std::chrono::seconds(30), "",
                      {"WAYLAND_DISPLAY=" + sway_.WaylandSocket(), "DISPLAY="});
  }

  // Compares the decoded image with the window's pattern, shifted by the capture's left and top.
  // The size is asserted before the loops because they index d.rgb by the expected width and
  // height.
  void ExpectPattern(const Decoded& d, int left, int top, int width, int height) {
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.width, width);
    ASSERT_EQ(d.height, height);
    int64_t differ = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const PatternColor want = PatternAt(left + x, top + y, 13);
        // Three bytes per pixel, rows without padding: at width 200, pixel (3, 2) starts at (2 *
        // 200 + 3) * 3 = 1209.
        const uint8_t* got = &d.rgb[(static_cast<size_t>(y) * width + x) * 3];
        // Mismatches are summed so that a wrong image gives one failure with a pixel count, not
        // one per pixel.
        differ += !(got[0] == want.Red && got[1] == want.Green && got[2] == want.Blue);
      }
    }
    EXPECT_EQ(differ, 0);
  }

  // Members are destroyed in reverse order, so the window goes before the compositor it is
  // connected to.
  SwayServer sway_;
  TestWindowProcess window_;
  TempDir dir_;
};

TEST_F(WaylandClipboardTest, ServedAfterGlimEndsUntilReplaced) {
  // The path also identifies the serving process in CountProcessesWith, so the two captures need
  // different names.
  const std::string first = dir_.Path() + "/clip-first.png";
  CommandResult r =
      Run({GLIM_PROGRAM, "/l=100", "/t=50", "/w=200", "/h=100", "/clipboard", "/file=" + first});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;

  r = Run({"wl-paste", "--list-types"});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  EXPECT_NE(r.Out.find("image/png"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("image/bmp"), std::string::npos) << r.Out;
  r = Run({"wl-paste", "--no-newline", "--type", "image/png"});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  ExpectPattern(DecodePng(ByteBuffer(r.Out.begin(), r.Out.end())), 100, 50, 200, 100);
  r = Run({"wl-paste", "--no-newline", "--type", "image/bmp"});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  ExpectPattern(DecodeBmp(ByteBuffer(r.Out.begin(), r.Out.end())), 100, 50, 200, 100);
  EXPECT_EQ(CountProcessesWith(first), 1) << "one process serves the clipboard";

  // The next capture takes the selection; the first server has nothing left to serve.
  const std::string second = dir_.Path() + "/clip-second.png";
  // Another position and size, so the first image, if still served, would fail the size check.
  r = Run({GLIM_PROGRAM, "/l=5", "/t=6", "/w=30", "/h=20", "/clipboard", "/file=" + second});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  r = Run({"wl-paste", "--no-newline", "--type", "image/png"});
  ExpectPattern(DecodePng(ByteBuffer(r.Out.begin(), r.Out.end())), 5, 6, 30, 20);
  // The old server ends on its own time after losing the selection, so poll for up to 100 * 20 ms,
  // about two seconds plus the scans.
  for (int i = 0; i < 100 && CountProcessesWith(first) > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(CountProcessesWith(first), 0);
}

}  // namespace
}  // namespace glim::test
