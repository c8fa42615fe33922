// glim's side of org.freedesktop.portal.Screenshot against the fake portal
// on a private session bus: what it asks for, and every kind of answer.
#include "platform/portal/portal_screenshot.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/portal/file_uri.h"
#include "tests/platform/portal/session_bus.h"
#include "tests/support/required.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

// StartBus runs a private bus whose fake portal gives one chosen kind of answer, and points this
// process's DBUS_SESSION_BUS_ADDRESS at it, which must happen before a PortalScreenshot connects.
// The portal notes the calls it receives in a record file in `out_`, which Record reads back as
// lines.
class PortalScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SessionBus::Installed()) GLIM_SKIP_MISSING("dbus-daemon is not installed");
  }
  void TearDown() override {
    if (had_address_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", old_address_.c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }

  // A bus whose portal answers as `answer`, made this process's session bus.
  void StartBus(const std::string& answer) {
    std::vector<std::string> portal;
    // An empty answer leaves the list empty, which SessionBus::Start takes as a bus without a
    // portal.
    if (!answer.empty()) {
      portal = {"--answer=" + answer, "--image=" + image_, "--out=" + out_.Path(),
                "--record=" + out_.Path() + "/record"};
    }
    std::string problem;
    ASSERT_TRUE(bus_.Start(portal, &problem)) << problem;
    UseAddress(bus_.Address());
  }
  void UseAddress(const std::string& address) {
    if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) {
      had_address_ = true;
      old_address_ = old;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  std::vector<std::string> Record() const {
    // Before the first call there is no file; the stream then fails to open and the result is an
    // empty list, which the hung-bus test polls for.
    std::ifstream in(out_.Path() + "/record");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  TempDir out_;
  std::string image_ = std::string(GLIM_SOURCE_DIR) + "/bench/corpus/03-ui-settings.png";
  SessionBus bus_;
  bool had_address_ = false;
  std::string old_address_;
};

TEST_F(PortalScreenshotTest, AsksWithoutTheUserAndGetsTheImagesFile) {
  for (const char* answer : {"ok", "early"}) {
    SCOPED_TRACE(answer);
    StartBus(answer);
    PortalScreenshot portal;
    std::string problem;
    EXPECT_TRUE(portal.HasPortal(10000, &problem)) << problem;
    // Two screenshots on one connection: each request has a handle of its own.
    for (int shot = 1; shot <= 2; ++shot) {
      const auto uri = portal.Take(10000, &problem);
      ASSERT_TRUE(uri.has_value()) << problem;
      const auto path = FilePathFromUri(*uri);
      ASSERT_TRUE(path.has_value()) << *uri;
      // The name contains a space, which a URI has to write as %20, so the paths agree only once
      // it is decoded.
      EXPECT_EQ(*path, out_.Path() + "/shot " + std::to_string(shot) + ".png");
      EXPECT_EQ(ReadFileBytes(*path), ReadFileBytes(image_));
    }
    const auto record = Record();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_NE(record[0], record[1]);
    for (const auto& line : record) {
      EXPECT_NE(line.find("interactive=false"), std::string::npos) << line;
      // The portal answered on the path glim listened on, named by its token.
      std::istringstream words(line);
      // A line reads like "token=glim7_1 interactive=false /.../glim7_1". Dropping the 6
      // characters of "token=" leaves "glim7_1", which must equal the last element of the path.
      std::string token, interactive, path;
      words >> token >> interactive >> path;
      EXPECT_EQ(token.rfind("token=glim", 0), 0u) << line;
      EXPECT_EQ(path.substr(path.rfind('/') + 1), token.substr(6)) << line;
    }
    // SessionBus::Start does not end an earlier bus, so each round stops its own. The record lies
    // in `out_`, which outlives the bus, and is deleted so that the next round counts from zero.
    bus_.Stop();
    unlink((out_.Path() + "/record").c_str());
  }
}

TEST_F(PortalScreenshotTest, EveryFailureIsNamed) {
  struct Case {
    const char* Answer;
    const char* Says;
  };
  const Case cases[] = {
      {"cancel", "the desktop portal's screenshot was cancelled"},
      {"fail", "the desktop portal could not take a screenshot"},
      {"no-uri", "the desktop portal answered without an image"},
      {"refuse", "the desktop portal refused the screenshot: Screenshots are not allowed"},
      {"silent", "the desktop portal did not answer within 1 s"},
      {"exit", "the desktop portal went away"},
      {"exit-unreplied", "the desktop portal went away"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Answer);
    StartBus(c.Answer);
    PortalScreenshot portal;
    std::string problem;
    // The deadline of 1000 ms is where the "within 1 s" expected of the silent portal comes from.
    EXPECT_FALSE(portal.Take(1000, &problem).has_value());
    EXPECT_EQ(problem, c.Says);
    bus_.Stop();
  }
}

// A hung bus (its daemon stopped) before the connection is taken in, after
// it, or while the portal's answer is awaited: every wait on it ends with the
// request's deadline, and the bus is named, not the portal.
TEST_F(PortalScreenshotTest, AHungBusIsNamedWithinTheDeadline) {
  enum class When { BeforeConnecting, AfterConnecting, DuringTheRequest };
  for (const When when : {When::BeforeConnecting, When::AfterConnecting, When::DuringTheRequest}) {
    SCOPED_TRACE(static_cast<int>(when));
    StartBus("silent");
    PortalScreenshot portal;
    std::string problem;
    // HasPortal sets up the connection in advance, so the freeze hits one already in use; without
    // it, Take has to connect to a bus that is already stopped.
    if (when != When::BeforeConnecting) {
      ASSERT_TRUE(portal.HasPortal(10000, &problem)) << problem;
    }
    // Take blocks this thread, so a freeze in the middle of the request has to come from another
    // one. It waits for the portal's record to show the call, and gives up waiting after 10 s so
    // that the join below always ends.
    std::thread freezer;
    if (when == When::DuringTheRequest) {
      // Once the portal has the call; its reply may or may not have passed.
      freezer = std::thread([this] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Record().empty() && std::chrono::steady_clock::now() < until) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        bus_.Freeze();
      });
    } else {
      bus_.Freeze();
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(portal.Take(2000, &problem).has_value());
    const auto took = std::chrono::steady_clock::now() - started;
    // The thread uses `bus_` and must be finished before Stop; destroying a std::thread that was
    // never joined would also end the process.
    if (freezer.joinable()) freezer.join();
    EXPECT_EQ(problem, "the session bus did not answer within 2 s");
    if (when == When::BeforeConnecting) {
      // The same object is asked again with a shorter deadline, and the message must name the new
      // one.
      EXPECT_FALSE(portal.HasPortal(1000, &problem));
      EXPECT_EQ(problem, "the session bus did not answer within 1 s");
    }
    // A loose bound over the 2 s deadline, leaving room for a slow machine.
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(Record().size(), when == When::DuringTheRequest ? 1u : 0u);
    bus_.Stop();
    unlink((out_.Path() + "/record").c_str());
  }
}

TEST_F(PortalScreenshotTest, NoPortalAndNoBus) {
  StartBus("");
  {
    // The inner scope closes this connection before its bus is stopped.
    PortalScreenshot portal;
    std::string problem;
    EXPECT_FALSE(portal.HasPortal(10000, &problem));
    // rfind from position 0 matches only at the start, so the detail after the colon is left open.
    EXPECT_EQ(problem.rfind("no desktop portal on the session bus: ", 0), 0u) << problem;
    EXPECT_FALSE(portal.Take(1000, &problem).has_value());
    EXPECT_EQ(problem.rfind("the desktop portal refused the screenshot: ", 0), 0u) << problem;
  }
  bus_.Stop();
  // Nothing listens at this path, so connecting itself fails, before any portal could be asked.
  UseAddress("unix:path=" + out_.Path() + "/no-bus-here");
  PortalScreenshot portal;
  std::string problem;
  EXPECT_FALSE(portal.Take(1000, &problem).has_value());
  EXPECT_EQ(problem.rfind("cannot connect to the session bus: ", 0), 0u) << problem;
}

// The colon of the sender's bus name is dropped and its dot becomes an underscore, since a D-Bus
// object path allows neither.
TEST(PortalRequestPath, NamedAfterTheSenderAndTheToken) {
  EXPECT_EQ(PortalRequestPath(":1.42", "glim7_1"),
            "/org/freedesktop/portal/desktop/request/1_42/glim7_1");
}

}  // namespace
}  // namespace glim::test
