// The clipboard on a real server, read back by another program (xclip) and
// by hand-made ICCCM requests, after SetClipboardImage has returned.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_selection_server.h"
#include "tests/platform/x11/fake_clipboard_manager.h"
#include "tests/platform/x11/x_fixture.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/required.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

ByteBuffer Noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  ByteBuffer bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

std::string Text(const ByteBuffer& bytes) { return std::string(bytes.begin(), bytes.end()); }

template <typename T>
struct Freed {
  explicit Freed(T* pointer) : p(pointer) {}
  ~Freed() { std::free(p); }
  Freed(const Freed&) = delete;
  Freed& operator=(const Freed&) = delete;
  T* p;
};

// A requestor window that sees its own property changes, for the parts of
// ICCCM that xclip does not show: raw MULTIPLE properties, INCR transfers
// left unread.
class Requestor {
 public:
  explicit Requestor(TestClient& client) : client_(client), c_(client.Get()) {
    window_ = xcb_generate_id(c_);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, client.Root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    client_.Sync();
  }
  ~Requestor() {
    xcb_destroy_window(c_, window_);
    client_.Sync();
  }

  xcb_window_t Window() const { return window_; }

  void SetProperty(xcb_atom_t property, xcb_atom_t type, uint8_t format,
                   const std::vector<uint32_t>& items) {
    std::vector<uint8_t> bytes;
    for (uint32_t item : items) {
      if (format == 8) bytes.push_back(static_cast<uint8_t>(item));
      if (format == 16) {
        const auto half = static_cast<uint16_t>(item);
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&half),
                     reinterpret_cast<const uint8_t*>(&half) + 2);
      }
      if (format == 32) {
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&item),
                     reinterpret_cast<const uint8_t*>(&item) + 4);
      }
    }
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, property, type, format,
                        static_cast<uint32_t>(items.size()), bytes.data());
    client_.Sync();
  }

  // Asks the CLIPBOARD owner for `target` into `property`: the property it
  // reported (None for a refusal), nothing when no answer came.
  std::optional<xcb_atom_t> Convert(xcb_atom_t target, xcb_atom_t property) {
    xcb_convert_selection(c_, window_, client_.Atom("CLIPBOARD"), target, property,
                          XCB_CURRENT_TIME);
    xcb_flush(c_);
    std::optional<xcb_atom_t> answer;
    TestClient::WaitFor([&] {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
          const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
          if (notify->requestor == window_ && notify->target == target) answer = notify->property;
        }
        std::free(event);
      }
      return answer.has_value();
    });
    return answer;
  }

  // Reads and deletes the property: its type and bytes.
  std::pair<xcb_atom_t, std::string> Take(xcb_atom_t property) {
    Freed<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c_, xcb_get_property(c_, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
        nullptr));
    if (!reply.p) return {XCB_ATOM_NONE, ""};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.p));
    return {reply.p->type, std::string(data, data + xcb_get_property_value_length(reply.p))};
  }

  // Reads an INCR transfer the owner announced in `property` to its end.
  std::optional<std::string> ReadIncr(xcb_atom_t property) {
    const auto announced = Take(property);
    if (announced.first != client_.Atom("INCR")) return std::nullopt;
    std::string data;
    while (true) {
      bool chunk = false;
      const bool came = TestClient::WaitFor([&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
          if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            chunk = chunk || (notify->window == window_ && notify->atom == property &&
                              notify->state == XCB_PROPERTY_NEW_VALUE);
          }
          std::free(event);
          if (chunk) break;
        }
        return chunk;
      });
      if (!came) return std::nullopt;
      const auto part = Take(property);
      if (part.second.empty()) return data;
      data += part.second;
    }
  }

 private:
  TestClient& client_;
  xcb_connection_t* c_;
  xcb_window_t window_ = XCB_WINDOW_NONE;
};

TEST(ServerTimeOrderTest, ComparesAcrossTheWrapOfTheServerClock) {
  struct Case {
    xcb_timestamp_t time, since;
    bool not_before;
  };
  const Case cases[] = {
      {1000, 1000, true},
      {1001, 1000, true},
      {999, 1000, false},
      {1, 0xffffff00u, true},            // just after the clock wrapped
      {0xffffff00u, 1, false},           // from before the wrap, asked after it
      {0x7fffffffu, 0, true},            // the farthest ahead that still counts as later
      {0x80000000u, 0, false},           // half the clock away: earlier
      {0x80000000u, 0x7fffffffu, true},  // across the sign bit, not the wrap
      {0, 0xffffffffu, true},
      {0xffffffffu, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ServerTimeNotBefore(c.time, c.since), c.not_before)
        << "time " << c.time << " since " << c.since;
  }
}

class ClipboardTest : public SharedXTest {
 protected:
  void SetUp() override {
    SharedXTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!ProgramOnPath("xclip")) GLIM_SKIP_MISSING("xclip is not installed");
    image_.Reset(4, 3, 24);
  }
  void TearDown() override {
    // Leave the clipboard to nobody's serving child.
    if (client_) client_->TakeSelection("CLIPBOARD");
  }

  CommandResult Xclip(const std::string& target) {
    return RunCommand({"xclip", "-selection", "clipboard", "-t", target, "-o"},
                      std::chrono::seconds(20), "", {"DISPLAY=" + server_->Display()});
  }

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

  // The image's encoded forms, kept for comparison; an empty PNG is none.
  struct TestClip : ClipboardImage {
    ByteBuffer Bmp;
    ByteBuffer Png;
  };

  TestClip Clip(ByteBuffer bmp, ByteBuffer png) {
    TestClip clip;
    clip.Image = &image_;
    clip.Bmp = bmp;
    clip.Png = png;
    clip.EncodeBmp = [bmp] { return bmp; };
    clip.EncodePng = [png] { return png; };
    return clip;
  }

  CaptureBitmap image_;
};

TEST_F(ClipboardTest, OtherProgramsReadTheImageAfterTheCallReturns) {
  const TestClip clip = Clip(Noise(1234, 1), Noise(777, 2));
  ASSERT_TRUE(desktop_->SetClipboardImage(clip));
  EXPECT_EQ(Targets(),
            (std::set<std::string>{"TARGETS", "TIMESTAMP", "MULTIPLE", "image/png", "image/bmp"}));
  const CommandResult bmp = Xclip("image/bmp");
  EXPECT_EQ(bmp.ExitStatus, 0) << bmp.Err;
  EXPECT_TRUE(bmp.Out == Text(clip.Bmp))
      << "have " << bmp.Out.size() << " bytes, want " << clip.Bmp.size();
  const CommandResult png = Xclip("image/png");
  EXPECT_TRUE(png.Out == Text(clip.Png))
      << "have " << png.Out.size() << " bytes, want " << clip.Png.size();
  const CommandResult text = Xclip("UTF8_STRING");
  EXPECT_NE(text.ExitStatus, 0) << "no text is offered";
}

TEST_F(ClipboardTest, WithoutPngOnlyTheBmpIsOffered) {
  const TestClip clip = Clip(Noise(300, 3), {});
  ASSERT_TRUE(desktop_->SetClipboardImage(clip));
  EXPECT_EQ(Targets(), (std::set<std::string>{"TARGETS", "TIMESTAMP", "MULTIPLE", "image/bmp"}));
  EXPECT_NE(Xclip("image/png").ExitStatus, 0);
  EXPECT_TRUE(Xclip("image/bmp").Out == Text(clip.Bmp));
}

TEST_F(ClipboardTest, MegabytesGoByIncr) {
  // Noise does not compress: several INCR chunks each way.
  const TestClip clip = Clip(Noise(3 * 1024 * 1024 + 17, 4), Noise(1500 * 1024, 5));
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
  const TestClip clip = Clip(Noise(100, 6), Noise(50, 7));
  ASSERT_TRUE(desktop_->SetClipboardImage(clip));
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
  EXPECT_NE((*stamp)[0], 0u) << "a real server time";

  // A request from before the selection was taken is refused (ICCCM).
  const auto stale = client_->ConvertSelection("CLIPBOARD", "image/bmp", "GLIM_OLD", 1);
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
  const TestClip clip = Clip(Noise(100, 8), {});
  ASSERT_TRUE(desktop_->SetClipboardImage(clip));
  close(watch[1]);
  pollfd p{watch[0], POLLIN, 0};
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
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0) << link;
    EXPECT_STREQ(target, "/dev/null") << "fd " << fd;
  }

  // A second image: a new server takes over and the first one ends.
  const TestClip second = Clip(Noise(200, 9), {});
  ASSERT_TRUE(desktop_->SetClipboardImage(second));
  const pid_t second_server = OwnerPid();
  EXPECT_NE(second_server, server);
  EXPECT_TRUE(Xclip("image/bmp").Out == Text(second.Bmp));
  auto ended = [](pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, name, state;
    return !(stat >> pid_text >> name >> state) || state == "Z";
  };
  EXPECT_TRUE(TestClient::WaitFor([&] { return ended(server); })) << "first server still runs";

  // Another program takes the clipboard: the second server ends too.
  client_->TakeSelection("CLIPBOARD");
  EXPECT_TRUE(TestClient::WaitFor([&] { return ended(second_server); }))
      << "second server still runs";
}

TEST_F(ClipboardTest, ClipboardManagerTakesTheDataOver) {
  FakeClipboardManager manager(server_->Display(), FakeClipboardManager::Mode::Accept);
  ASSERT_TRUE(manager.Ready());
  const TestClip clip = Clip(Noise(5000, 10), Noise(60, 11));
  ASSERT_TRUE(desktop_->SetClipboardImage(clip));
  EXPECT_EQ(manager.SaveRequests(), 1);
  EXPECT_TRUE(manager.Saved() == Text(clip.Bmp))
      << "the manager saved " << manager.Saved().size() << " bytes";
  EXPECT_EQ(client_->SelectionOwner("CLIPBOARD"), manager.Window());
  EXPECT_TRUE(Xclip("image/bmp").Out == Text(clip.Bmp));
}

TEST_F(ClipboardTest, ManagerThatRefusesLeavesItToTheServingProcess) {
  FakeClipboardManager manager(server_->Display(), FakeClipboardManager::Mode::Refuse);
  ASSERT_TRUE(manager.Ready());
  const TestClip clip = Clip(Noise(800, 12), {});
  ASSERT_TRUE(desktop_->SetClipboardImage(clip));
  EXPECT_EQ(manager.SaveRequests(), 1);
  EXPECT_GT(OwnerPid(), 0);
  EXPECT_NE(OwnerPid(), getpid());
  EXPECT_TRUE(Xclip("image/bmp").Out == Text(clip.Bmp));
}

TEST_F(ClipboardTest, ServerTimeGivesUpWhenTheEventNeverComes) {
  // A window of another client, on which this connection selected no
  // events: the PropertyNotify the wait is for never reaches it.
  Requestor other(*client_);
  auto x = std::make_shared<X11Connection>();
  std::string problem;
  ASSERT_TRUE(x->Open(server_->Display(), &problem)) << problem;
  const xcb_window_t window = other.Window();
  std::packaged_task<xcb_timestamp_t()> ask([x, window] { return x->ServerTime(window); });
  auto answer = ask.get_future();
  std::thread(std::move(ask)).detach();
  // The bound keeps a wait without end from holding the suite; it is not
  // a measure of how long the call takes.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "still waiting for an event that cannot come";
  EXPECT_EQ(answer.get(), 0u) << "no time is a failure";

  // A window of its own that selects the event still gets a real time.
  xcb_connection_t* c = x->Get();
  const xcb_window_t own = xcb_generate_id(c);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, own, x->Root(), 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  EXPECT_NE(x->ServerTime(own), 0u);
}

TEST_F(ClipboardTest, MultipleOfTheWrongShapeOrTooManyPairsIsRefused) {
  ASSERT_TRUE(desktop_->SetClipboardImage(Clip(Noise(100, 13), {})));
  Requestor requestor(*client_);
  const xcb_atom_t pair_type = client_->Atom("ATOM_PAIR");
  const xcb_atom_t stamp = client_->Atom("TIMESTAMP");
  const xcb_atom_t into = client_->Atom("GLIM_PAIRS");
  constexpr int kMax = static_cast<int>(SelectionServer::kMaxMultiplePairs);
  std::vector<xcb_atom_t> properties;
  for (int i = 0; i <= kMax; ++i) properties.push_back(client_->Atom("GLIM_M" + std::to_string(i)));
  auto pairs = [&](int count) {
    std::vector<uint32_t> items;
    for (int i = 0; i < count; ++i) {
      items.push_back(stamp);
      items.push_back(properties[i]);
    }
    return items;
  };
  struct Case {
    const char* name;
    xcb_atom_t type;
    uint8_t format;
    std::vector<uint32_t> items;
    bool converted;
  };
  // The accepted case comes last: the refusals leave the server serving.
  const Case cases[] = {
      {"one pair more than the cap", pair_type, 32, pairs(kMax + 1), false},
      {"type ATOM instead of ATOM_PAIR", XCB_ATOM_ATOM, 32, pairs(1), false},
      {"format 16", pair_type, 16, {stamp, properties[0]}, false},
      {"half a pair", pair_type, 32, {stamp, properties[0], stamp}, false},
      {"as many pairs as the cap", pair_type, 32, pairs(kMax), true},
  };
  const xcb_atom_t multiple = client_->Atom("MULTIPLE");
  for (const Case& c : cases) {
    requestor.SetProperty(into, c.type, c.format, c.items);
    const auto answer = requestor.Convert(multiple, into);
    ASSERT_TRUE(answer.has_value()) << c.name << ": no answer";
    EXPECT_EQ(*answer, c.converted ? into : xcb_atom_t{XCB_ATOM_NONE}) << c.name;
  }
  const auto answered = client_->Property32(requestor.Window(), "GLIM_PAIRS");
  ASSERT_TRUE(answered.has_value());
  ASSERT_EQ(answered->size(), size_t{2 * kMax});
  for (int i = 0; i < kMax; ++i) {
    EXPECT_EQ((*answered)[2 * i + 1], properties[i]) << "pair " << i;
    const auto value = client_->Property32(requestor.Window(), "GLIM_M" + std::to_string(i));
    EXPECT_TRUE(value && value->size() == 1) << "pair " << i << " holds no time stamp";
  }
}

TEST_F(ClipboardTest, IncrTransfersAreCappedAndARepeatedRequestReplacesItsTransfer) {
  // Several chunks: the transfer stays under way until the requestor reads.
  const TestClip clip = Clip(Noise(600 * 1024, 14), {});
  ASSERT_TRUE(desktop_->SetClipboardImage(clip));
  Requestor requestor(*client_);
  const xcb_atom_t bmp = client_->Atom("image/bmp");
  const size_t cap = SelectionServer::kMaxTransfers;
  std::vector<xcb_atom_t> properties;
  for (size_t i = 0; i <= cap; ++i)
    properties.push_back(client_->Atom("GLIM_T" + std::to_string(i)));
  // Asked again and again into one property, never read: one transfer.
  for (size_t i = 0; i < 2 * cap; ++i) {
    ASSERT_EQ(requestor.Convert(bmp, properties[0]), properties[0]) << "request " << i;
  }
  for (size_t i = 1; i < cap; ++i) {
    ASSERT_EQ(requestor.Convert(bmp, properties[i]), properties[i])
        << "transfer " << i << " refused below the cap";
  }
  EXPECT_EQ(requestor.Convert(bmp, properties[cap]), xcb_atom_t{XCB_ATOM_NONE})
      << "one transfer more than the cap is refused";
  // The latest request into the first property is served whole; its end
  // makes room for another transfer.
  const auto data = requestor.ReadIncr(properties[0]);
  ASSERT_TRUE(data.has_value()) << "the INCR transfer stalled";
  EXPECT_TRUE(*data == Text(clip.Bmp)) << "have " << data->size() << " bytes";
  EXPECT_EQ(requestor.Convert(bmp, properties[cap]), properties[cap]);
}

TEST_F(ClipboardTest, ManagerThatNeverAnswersIsWaitedForOncePerRun) {
  FakeClipboardManager manager(server_->Display(), FakeClipboardManager::Mode::Silent);
  ASSERT_TRUE(manager.Ready());
  TempDir dir;
  // The first capture waits for the manager's answer in vain; waiting
  // again for each capture would run past the timeout.
  const CommandResult r =
      RunCommand({GLIM_PROGRAM, "/full", "/cb", "/series=3", "/interval=100",
                  "/file=" + dir.Path() + "/shot.png"},
                 std::chrono::seconds(25), "", {"DISPLAY=" + server_->Display()});
  EXPECT_FALSE(r.TimedOut) << "the silent manager was waited for more than once";
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  EXPECT_EQ(manager.SaveRequests(), 1);
  int shots = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    shots += entry.path().extension() == ".png";
  }
  EXPECT_EQ(shots, 3) << "the series went on";
  // The last capture is on the clipboard, served by glim's child.
  const auto image = ReadPngBytes(Xclip("image/png").Out);
  ASSERT_TRUE(image.has_value()) << "no PNG on the clipboard";
  EXPECT_EQ(image->Width, 1024);
  EXPECT_EQ(image->Height, 768);
  EXPECT_GT(OwnerPid(), 0);
}

TEST_F(ClipboardTest, NothingToOfferIsAFailure) {
  EXPECT_FALSE(desktop_->SetClipboardImage(Clip({}, {})));
}

// The memory of a process: resident KiB, leaving out address-space
// reservations of a terabyte or more (a sanitizer's shadow memory holds the
// tool's bookkeeping, not the program's data), and whether a System V shared
// memory segment is attached.
struct ProcessMemory {
  int64_t ResidentKib = 0;
  bool SharedSegment = false;
};

ProcessMemory ReadProcessMemory(pid_t pid) {
  ProcessMemory memory;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  bool counted = false;
  for (std::string line; std::getline(smaps, line);) {
    const std::string first = line.substr(0, line.find(' '));
    const size_t dash = first.find('-');
    if (dash != std::string::npos && first.find(':') == std::string::npos) {
      const uint64_t begin = std::stoull(first.substr(0, dash), nullptr, 16);
      const uint64_t end = std::stoull(first.substr(dash + 1), nullptr, 16);
      counted = end - begin < (uint64_t{1} << 40);
      if (line.find("SYSV") != std::string::npos) memory.SharedSegment = true;
    } else if (counted && first == "Rss:") {
      memory.ResidentKib += std::stoll(line.substr(4));
    }
  }
  return memory;
}

TEST(ClipboardServingChildTest, KeepsOnlyTheEncodedBytes) {
  if (!XServer::Installed()) GLIM_SKIP_MISSING("Xvfb is not installed");
  if (!ProgramOnPath("xclip")) GLIM_SKIP_MISSING("xclip is not installed");
  // A screen large enough that the image and the screen copy's shared
  // memory stand out from everything else the process holds.
  constexpr int kSide = 4096;
  XServer server;
  std::string problem;
  ASSERT_TRUE(server.Start(kSide, kSide, 24, false, &problem)) << problem;
  TestClient client(server.Display());
  ASSERT_TRUE(client.Ok());
  // Under AddressSanitizer freed blocks wait in a quarantine, which the child
  // would inherit: the encoders' freed buffers are not the program's to drop.
  const std::vector<std::string> env = {"DISPLAY=" + server.Display(),
                                        "ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=0"};
  const CommandResult r =
      RunCommand({GLIM_PROGRAM, "/full", "/cb"}, std::chrono::seconds(120), "", env);
  ASSERT_EQ(r.ExitStatus, 0) << r.Err;
  const auto pid_value = client.Property32(client.SelectionOwner("CLIPBOARD"), "_NET_WM_PID");
  ASSERT_TRUE(pid_value && pid_value->size() == 1) << "no serving window";
  const auto server_pid = static_cast<pid_t>((*pid_value)[0]);
  std::string name;
  std::getline(std::ifstream("/proc/" + std::to_string(server_pid) + "/comm"), name);
  ASSERT_EQ(name, "glim") << "pid " << server_pid;

  const ProcessMemory memory = ReadProcessMemory(server_pid);

  // What it serves is intact.
  const CommandResult bmp =
      RunCommand({"xclip", "-selection", "clipboard", "-t", "image/bmp", "-o"},
                 std::chrono::seconds(60), "", env);
  const size_t bmp_size = 54 + size_t{kSide} * kSide * 3;
  EXPECT_EQ(bmp.Out.size(), bmp_size);
  EXPECT_EQ(bmp.Out.substr(0, 2), "BM");
  const CommandResult png =
      RunCommand({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"},
                 std::chrono::seconds(60), "", env);
  const auto image = ReadPngBytes(png.Out);
  ASSERT_TRUE(image.has_value()) << "no PNG on the clipboard";
  EXPECT_EQ(image->Width, kSide);
  EXPECT_EQ(image->Height, kSide);

  EXPECT_FALSE(memory.SharedSegment) << "the screen copy's shared memory is still attached";
  // The encoded bytes and some room for the program itself; the 48 MiB
  // image kept besides them would not fit.
  const int64_t limit_kib = static_cast<int64_t>((bmp_size + png.Out.size()) / 1024) + 32 * 1024;
  EXPECT_LT(memory.ResidentKib, limit_kib)
      << "the serving child holds " << memory.ResidentKib << " KiB; the image alone is "
      << bmp_size / 1024 << " KiB";

  client.TakeSelection("CLIPBOARD");
  auto ended = [&] {
    std::ifstream stat("/proc/" + std::to_string(server_pid) + "/stat");
    std::string pid_text, comm, state;
    return !(stat >> pid_text >> comm >> state) || state == "Z";
  };
  if (!TestClient::WaitFor(ended)) kill(server_pid, SIGKILL);
}

}  // namespace
}  // namespace glim::test
