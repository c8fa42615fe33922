// The clipboard on a real server, read back by another program (xclip) and
// by hand-made ICCCM requests, after SetClipboardImage has returned.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "capture/x11/x11_desktop.h"
#include "fake_clipboard_manager.h"
#include "process.h"
#include "x_fixture.h"

namespace glim::test {
namespace {

// The standard fixes this generator's sequence, so a seed gives the same bytes on each run and a
// failure can be repeated. Tests with two buffers pass two seeds, so a BMP served in place of a
// PNG shows up.
ByteBuffer Noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  ByteBuffer bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

std::string Text(const ByteBuffer& bytes) { return std::string(bytes.begin(), bytes.end()); }

class ClipboardTest : public SharedXTest {
 protected:
  // A skip or fatal failure inside the base SetUp returns from that function only, so it has to be
  // tested here before going on. GTEST_SKIP in this method likewise keeps the test body from
  // running.
  void SetUp() override {
    SharedXTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!ProgramOnPath("xclip")) GTEST_SKIP() << "xclip is not installed";
    // The tests compare only the Bmp and Png bytes, which are noise and no encoding of these 4 x 3
    // pixels.
    image_.Reset(4, 3, 24);
  }
  // When client_ becomes the owner, the serving process loses the selection and ends. The null
  // check covers a SetUp that stopped before there was a client.
  void TearDown() override {
    // Leave the clipboard to nobody's serving child.
    if (client_) client_->TakeSelection("CLIPBOARD");
  }

  // With -o xclip copies the selection to its standard output, so Out holds the served bytes. A
  // target that the owner refuses shows as a nonzero exit status.
  CommandResult Xclip(const std::string& target) {
    return RunCommand({"xclip", "-selection", "clipboard", "-t", target, "-o"},
                      std::chrono::seconds(20), "", {"DISPLAY=" + server_->Display()});
  }

  // xclip prints one target per line. The set makes the comparison independent of their order, and
  // a run without output gives an empty set.
  std::set<std::string> Targets() {
    const CommandResult r = Xclip("TARGETS");
    std::set<std::string> names;
    std::istringstream lines(r.Out);
    for (std::string line; std::getline(lines, line);) names.insert(line);
    return names;
  }

  // The pid the serving window names (_NET_WM_PID), 0 when none.
  pid_t OwnerPid() {
    const auto pid = client_->Property32(client_->SelectionOwner("CLIPBOARD"), "_NET_WM_PID");
    return pid && !pid->empty() ? static_cast<pid_t>((*pid)[0]) : 0;
  }

  // The clip only points at image_, so it must not outlive the fixture. An empty buffer stands for
  // a format that is not to be offered.
  ClipboardImage Clip(ByteBuffer bmp, ByteBuffer png) {
    ClipboardImage clip;
    clip.Image = &image_;
    clip.Bmp = std::move(bmp);
    clip.Png = std::move(png);
    return clip;
  }

  CaptureBitmap image_;
};

TEST_F(ClipboardTest, OtherProgramsReadTheImageAfterTheCallReturns) {
  const ClipboardImage clip = Clip(Noise(1234, 1), Noise(777, 2));
  ASSERT_TRUE(desktop_->SetClipboardImage(clip));
  EXPECT_EQ(Targets(),
            (std::set<std::string>{"TARGETS", "TIMESTAMP", "MULTIPLE", "image/png", "image/bmp"}));
  const CommandResult bmp = Xclip("image/bmp");
  EXPECT_EQ(bmp.ExitStatus, 0) << bmp.Err;
  // Comparing inside EXPECT_TRUE keeps the binary data out of the failure message, which gives the
  // two sizes instead.
  EXPECT_TRUE(bmp.Out == Text(clip.Bmp))
      << "have " << bmp.Out.size() << " bytes, want " << clip.Bmp.size();
  const CommandResult png = Xclip("image/png");
  EXPECT_TRUE(png.Out == Text(clip.Png))
      << "have " << png.Out.size() << " bytes, want " << clip.Png.size();
  const CommandResult text = Xclip("UTF8_STRING");
  EXPECT_NE(text.ExitStatus, 0) << "no text is offered";
}

TEST_F(ClipboardTest, WithoutPngOnlyTheBmpIsOffered) {
  const ClipboardImage clip = Clip(Noise(300, 3), {});
  ASSERT_TRUE(desktop_->SetClipboardImage(clip));
  EXPECT_EQ(Targets(), (std::set<std::string>{"TARGETS", "TIMESTAMP", "MULTIPLE", "image/bmp"}));
  EXPECT_NE(Xclip("image/png").ExitStatus, 0);
  EXPECT_TRUE(Xclip("image/bmp").Out == Text(clip.Bmp));
}

// The BMP has 3,145,745 bytes, an odd number, so no even chunk size divides it and the last chunk
// is a short one. The PNG has 1,536,000 bytes.
TEST_F(ClipboardTest, MegabytesGoByIncr) {
  // Noise does not compress: several INCR chunks each way.
  const ClipboardImage clip = Clip(Noise(3 * 1024 * 1024 + 17, 4), Noise(1500 * 1024, 5));
  ASSERT_TRUE(desktop_->SetClipboardImage(clip));
  const CommandResult bmp = Xclip("image/bmp");
  ASSERT_EQ(bmp.ExitStatus, 0) << bmp.Err;
  EXPECT_EQ(bmp.Out.size(), clip.Bmp.size());
  EXPECT_TRUE(bmp.Out == Text(clip.Bmp)) << "the bytes differ";
  const CommandResult png = Xclip("image/png");
  EXPECT_TRUE(png.Out == Text(clip.Png)) << "have " << png.Out.size() << " bytes";
  // Served again, to a second reader.
  EXPECT_TRUE(Xclip("image/bmp").Out == Text(clip.Bmp));
}

TEST_F(ClipboardTest, MultipleTimestampAndStaleRequests) {
  const ClipboardImage clip = Clip(Noise(100, 6), Noise(50, 7));
  ASSERT_TRUE(desktop_->SetClipboardImage(clip));
  // MULTIPLE takes a list of (target, property) pairs, so the targets stand at even indexes and
  // the properties at odd ones. The owner writes the list back with None in place of the property
  // of each conversion that failed, here at index 5.
  const std::vector<uint32_t> pairs = {client_->Atom("image/bmp"),  client_->Atom("GLIM_P1"),
                                       client_->Atom("TIMESTAMP"),  client_->Atom("GLIM_P2"),
                                       client_->Atom("text/plain"), client_->Atom("GLIM_P3")};
  const auto multiple =
      client_->ConvertSelection("CLIPBOARD", "MULTIPLE", "GLIM_PAIRS", XCB_CURRENT_TIME, pairs);
  ASSERT_TRUE(multiple.has_value());
  ASSERT_EQ(multiple->Property, client_->Atom("GLIM_PAIRS"));
  const auto answered = client_->Property32(multiple->Window, "GLIM_PAIRS");
  ASSERT_TRUE(answered && answered->size() == 6);
  EXPECT_EQ((*answered)[1], client_->Atom("GLIM_P1"));
  EXPECT_EQ((*answered)[3], client_->Atom("GLIM_P2"));
  EXPECT_EQ((*answered)[5], XCB_ATOM_NONE) << "text/plain is not offered";
  const auto data = client_->PropertyBytes(multiple->Window, client_->Atom("GLIM_P1"));
  ASSERT_TRUE(data.has_value());
  EXPECT_TRUE(data->second == Text(clip.Bmp));
  const auto stamp = client_->Property32(multiple->Window, "GLIM_P2");
  ASSERT_TRUE(stamp && stamp->size() == 1);
  // Zero is XCB_CURRENT_TIME, a placeholder and not a time. ICCCM wants the owner to report the
  // timestamp with which it acquired the selection.
  EXPECT_NE((*stamp)[0], 0u) << "a real server time";

  // A request from before the selection was taken is refused (ICCCM).
  const auto stale = client_->ConvertSelection("CLIPBOARD", "image/bmp", "GLIM_OLD", 1);
  // The request carries server time 1, earlier than the acquisition. The reply must still arrive,
  // with None as its property, or the requestor would wait in vain.
  ASSERT_TRUE(stale.has_value());
  EXPECT_EQ(stale->Property, XCB_ATOM_NONE);
  // An obsolete requestor with no property gets the target's name as property.
  const auto obsolete = client_->ConvertSelection("CLIPBOARD", "TIMESTAMP", "", XCB_CURRENT_TIME);
  ASSERT_TRUE(obsolete.has_value());
  EXPECT_EQ(obsolete->Property, client_->Atom("TIMESTAMP"));
}

TEST_F(ClipboardTest, ServerIsADetachedProcessThatEndsWhenTheSelectionIsTaken) {
  // A pipe open in this process when the call forks: the server must not
  // keep its write end, or whoever reads glim's output would never see EOF.
  int watch[2];
  ASSERT_EQ(pipe(watch), 0);
  const ClipboardImage clip = Clip(Noise(100, 8), {});
  ASSERT_TRUE(desktop_->SetClipboardImage(clip));
  close(watch[1]);
  pollfd p{watch[0], POLLIN, 0};
  // With this process's write end closed, only an inherited copy could keep the pipe open. poll
  // reports the hangup even though only POLLIN was asked for, and read then returns 0. The timeout
  // turns a leaked descriptor into a failure instead of a hang.
  ASSERT_EQ(poll(&p, 1, 5000), 1) << "the write end is still held by the serving process";
  char byte;
  EXPECT_EQ(read(watch[0], &byte, 1), 0) << "EOF";
  close(watch[0]);

  const pid_t server = OwnerPid();
  ASSERT_GT(server, 0);
  EXPECT_NE(server, getpid());
  EXPECT_NE(getsid(server), getsid(0)) << "a session of its own";
  for (int fd = 0; fd < 3; ++fd) {
    char target[256] = {};
    const std::string link = "/proc/" + std::to_string(server) + "/fd/" + std::to_string(fd);
    // readlink adds no terminating zero. The zeroed buffer and the size of one byte less leave one
    // for the string comparison.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0) << link;
    EXPECT_STREQ(target, "/dev/null") << "fd " << fd;
  }

  // A second image: a new server takes over and the first one ends.
  const ClipboardImage second = Clip(Noise(200, 9), {});
  ASSERT_TRUE(desktop_->SetClipboardImage(second));
  const pid_t second_server = OwnerPid();
  EXPECT_NE(second_server, server);
  EXPECT_TRUE(Xclip("image/bmp").Out == Text(second.Bmp));
  // The third field of /proc/PID/stat is the state. A missing file means that the process is gone,
  // and Z that it has exited but has not been reaped, which counts as ended too.
  auto ended = [](pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, name, state;
    return !(stat >> pid_text >> name >> state) || state == "Z";
  };
  // The old owner learns of its loss through an event, so its end comes some time after the new
  // call has returned and must be waited for.
  EXPECT_TRUE(TestClient::WaitFor([&] { return ended(server); })) << "first server still runs";

  // Another program takes the clipboard: the second server ends too.
  client_->TakeSelection("CLIPBOARD");
  EXPECT_TRUE(TestClient::WaitFor([&] { return ended(second_server); }))
      << "second server still runs";
}

TEST_F(ClipboardTest, ClipboardManagerTakesTheDataOver) {
  // The manager has to be ready before the image is set, because the request to save is expected
  // during that call. The second argument decides whether it takes the data or refuses.
  FakeClipboardManager manager(server_->Display(), true);
  ASSERT_TRUE(manager.Ready());
  const ClipboardImage clip = Clip(Noise(5000, 10), Noise(60, 11));
  ASSERT_TRUE(desktop_->SetClipboardImage(clip));
  EXPECT_EQ(manager.SaveRequests(), 1);
  EXPECT_TRUE(manager.Saved() == Text(clip.Bmp))
      << "the manager saved " << manager.Saved().size() << " bytes";
  // Ownership has moved to the manager's window, so the xclip read below is answered from the
  // manager's copy.
  EXPECT_EQ(client_->SelectionOwner("CLIPBOARD"), manager.Window());
  EXPECT_TRUE(Xclip("image/bmp").Out == Text(clip.Bmp));
}

TEST_F(ClipboardTest, ManagerThatRefusesLeavesItToTheServingProcess) {
  FakeClipboardManager manager(server_->Display(), false);
  ASSERT_TRUE(manager.Ready());
  const ClipboardImage clip = Clip(Noise(800, 12), {});
  ASSERT_TRUE(desktop_->SetClipboardImage(clip));
  EXPECT_EQ(manager.SaveRequests(), 1);
  EXPECT_GT(OwnerPid(), 0);
  // The owner is neither missing nor the test itself: after the refusal a separate process still
  // serves the data.
  EXPECT_NE(OwnerPid(), getpid());
  EXPECT_TRUE(Xclip("image/bmp").Out == Text(clip.Bmp));
}

// The clip does have its Image set. Without encoded bytes that is not enough, and the call reports
// failure.
TEST_F(ClipboardTest, NothingToOfferIsAFailure) {
  EXPECT_FALSE(desktop_->SetClipboardImage(Clip({}, {})));
}

}  // namespace
}  // namespace glim::test
