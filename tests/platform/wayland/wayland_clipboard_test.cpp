// The clipboard on headless sway: after glim has ended, wl-paste reads the
// capture as image/png and image/bmp, the serving process gives way to the
// next program that takes the selection, and a reader that stops reading
// holds up neither the other readers nor the end of the serving process.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "tests/output/writer_fixtures.h"
#include "tests/platform/wayland/sway_fixture.h"
#include "tests/support/process.h"
#include "tests/support/required.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

using namespace glim::testing_writers;

// Processes whose command line holds `text`: the serving child is a fork of
// glim, so it keeps glim's arguments.
int CountProcessesWith(const std::string& text) {
  int count = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream in(std::string("/proc/") + entry->d_name + "/cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (cmdline.find(text) != std::string::npos) ++count;
  }
  closedir(proc);
  return count;
}

// A paste whose reader takes nothing: wl-paste writes into a pipe that the
// test holds and leaves unread until it chooses to drain it. Once the pipe
// is full, wl-paste stops reading what the serving process writes to it.
class StalledReader {
 public:
  StalledReader() = default;
  StalledReader(const StalledReader&) = delete;
  StalledReader& operator=(const StalledReader&) = delete;
  ~StalledReader() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }

  bool Start(const std::string& wayland_socket, const std::string& type) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
    fd_ = pipe_fds[0];
    pid_ = StartChild({"wl-paste", "--no-newline", "--type", type},
                      EnvironmentWith("WAYLAND_DISPLAY=" + wayland_socket), pipe_fds[1],
                      STDERR_FILENO);
    close(pipe_fds[1]);
    return pid_ > 0;
  }

  // Waits until the pipe is full: from then on the serving process's
  // writes to this reader go nowhere.
  bool WaitStalled() {
    const int capacity = fcntl(fd_, F_GETPIPE_SZ);
    for (int i = 0; i < 1000; ++i) {
      int queued = 0;
      if (ioctl(fd_, FIONREAD, &queued) == 0 && queued >= capacity) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Reads everything up to the end of the paste.
  std::string Drain() {
    std::string bytes;
    char buffer[65536];
    pollfd p{fd_, POLLIN, 0};
    while (poll(&p, 1, 20000) > 0) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

class WaylandClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SwayServer::Installed() || !ProgramOnPath("wl-paste")) {
      GLIM_SKIP_MISSING("sway or wl-clipboard is not installed");
    }
    std::string problem;
    ASSERT_TRUE(sway_.Start(1, "output HEADLESS-1 resolution 1920x1080 position 0 0", &problem))
        << problem;
    ASSERT_TRUE(window_.Start(sway_.WaylandSocket(), "clipboard", 13));
    ASSERT_TRUE(window_.WaitShown(1920, 1080));
  }

  CommandResult Run(std::vector<std::string> args) {
    return RunCommand(args, std::chrono::seconds(30), "",
                      {"WAYLAND_DISPLAY=" + sway_.WaylandSocket(), "DISPLAY="});
  }

  void ExpectPattern(const Decoded& d, int left, int top, int width, int height) {
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.width, width);
    ASSERT_EQ(d.height, height);
    int64_t differ = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const PatternColor want = PatternAt(left + x, top + y, 13);
        const uint8_t* got = &d.rgb[(static_cast<size_t>(y) * width + x) * 3];
        differ += !(got[0] == want.Red && got[1] == want.Green && got[2] == want.Blue);
      }
    }
    EXPECT_EQ(differ, 0);
  }

  SwayServer sway_;
  TestWindowProcess window_;
  TempDir dir_;
};

TEST_F(WaylandClipboardTest, ServedAfterGlimEndsUntilReplaced) {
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
  r = Run({GLIM_PROGRAM, "/l=5", "/t=6", "/w=30", "/h=20", "/clipboard", "/file=" + second});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  r = Run({"wl-paste", "--no-newline", "--type", "image/png"});
  ExpectPattern(DecodePng(ByteBuffer(r.Out.begin(), r.Out.end())), 5, 6, 30, 20);
  for (int i = 0; i < 100 && CountProcessesWith(first) > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(CountProcessesWith(first), 0);
}

// The whole screen makes a BMP of 6 MB, far more than a pipe holds: the
// stalled reader leaves the serving process with most of it still to write.
TEST_F(WaylandClipboardTest, StalledReaderHoldsUpNoOtherReader) {
  const std::string file = dir_.Path() + "/clip-stalled.png";
  CommandResult r = Run({GLIM_PROGRAM, "/full", "/clipboard", "/file=" + file});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  StalledReader stalled;
  ASSERT_TRUE(stalled.Start(sway_.WaylandSocket(), "image/bmp"));
  ASSERT_TRUE(stalled.WaitStalled()) << "the first reader never received anything";

  r = Run({"wl-paste", "--no-newline", "--type", "image/png"});
  ASSERT_FALSE(r.TimedOut) << "the second reader was not served while the first stalled";
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  // The first reader was kept all the while: once it reads, it gets the whole image.
  const std::string first = stalled.Drain();
  ExpectPattern(DecodePng(ByteBuffer(r.Out.begin(), r.Out.end())), 0, 0, 1920, 1080);
  ExpectPattern(DecodeBmp(ByteBuffer(first.begin(), first.end())), 0, 0, 1920, 1080);
}

TEST_F(WaylandClipboardTest, LosingTheSelectionEndsTheServerThoughAReaderStalls) {
  const std::string file = dir_.Path() + "/clip-lost.png";
  CommandResult r = Run({GLIM_PROGRAM, "/full", "/clipboard", "/file=" + file});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  ASSERT_EQ(CountProcessesWith(file), 1);
  StalledReader stalled;
  ASSERT_TRUE(stalled.Start(sway_.WaylandSocket(), "image/bmp"));
  ASSERT_TRUE(stalled.WaitStalled()) << "the reader never received anything";

  // wl-copy serves its text from a background process of its own, which
  // must not hold the test's pipes; it ends with the compositor.
  r = Run({"sh", "-c", "exec wl-copy 'text of another client' >/dev/null 2>&1"});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  // The stalled reader is given up after some seconds; give it three times that.
  for (int i = 0; i < 300 && CountProcessesWith(file) > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(CountProcessesWith(file), 0) << "the serving process outlived its selection";
  r = Run({"wl-paste", "--no-newline"});
  EXPECT_EQ(r.Out, "text of another client") << r.Err;
}

}  // namespace
}  // namespace glim::test
