// /win without a window manager looks for each top-level window's client
// below it. Any client may make windows, unmapped and nested, as many as the
// server holds: the whole search has one budget of windows, however many
// top-level windows share it, and a real window is still found.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_windows.h"
#include "tests/platform/x11/test_client.h"
#include "tests/platform/x11/x_request_counter.h"
#include "tests/platform/x11/x_server.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

// Empty top-level windows stacked above the real one, each with this many
// unmapped children: each alone fills the budget.
constexpr uint64_t kJunkTopLevels = 16;
constexpr uint64_t kJunkChildren = 4096;
// The windows one search looks at (README: /win without a window manager).
constexpr uint64_t kSearchBudget = 4096;
// A search asks each window of the budget for WM_STATE and its children,
// and each candidate (every top-level window here) for its two titles; plus
// the stacking list and the root's children.
constexpr uint64_t kSearchRequests = 2 * kSearchBudget + 2 * (kJunkTopLevels + 1) + 2;
// What else a run of glim asks: atoms, extensions, the window's geometry,
// the screen copy. Generous: a search walking every junk window asks
// sixteen times the budget.
constexpr uint64_t kOtherRequests = 300;

const RgbColor kRealColor{200, 40, 10};

class WindowBudgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.StartForTest(640, 480, 24, false)) return;
    client_ = std::make_unique<TestClient>(server_.Display());
    ASSERT_TRUE(client_->Ok());
    // Made first, so the junk lies above it in the stacking order.
    TestClient::WindowSpec spec;
    spec.Title = "glim-real";
    spec.X = 20;
    spec.Y = 30;
    spec.Width = 64;
    spec.Height = 48;
    spec.Color = kRealColor;
    real_ = client_->CreateWindow(spec);
    ASSERT_NE(real_, xcb_window_t{XCB_WINDOW_NONE});
    xcb_connection_t* c = client_->Get();
    for (uint64_t t = 0; t < kJunkTopLevels; ++t) {
      const xcb_window_t top = xcb_generate_id(c);
      xcb_create_window(c, XCB_COPY_FROM_PARENT, top, client_->Root(), 0, 0, 1, 1, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
      for (uint64_t k = 0; k < kJunkChildren; ++k) {
        xcb_create_window(c, XCB_COPY_FROM_PARENT, xcb_generate_id(c), top, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
      }
    }
    client_->Sync();
  }

  XServer server_;
  std::unique_ptr<TestClient> client_;
  xcb_window_t real_ = XCB_WINDOW_NONE;
};

TEST_F(WindowBudgetTest, OneSearchStaysWithinTheBudget) {
  X11Connection x;
  std::string problem;
  ASSERT_TRUE(x.Open(server_.Display(), &problem)) << problem;
  struct Case {
    const char* Title;
    xcb_window_t Want;
  };
  const Case cases[] = {{"glim-absent", XCB_WINDOW_NONE}, {"glim-real", real_}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Title);
    // Sequence numbers count the requests sent on the connection.
    const unsigned int before = xcb_no_operation(x.Get()).sequence;
    EXPECT_EQ(FindClientByTitle(x, c.Title), c.Want);
    const unsigned int after = xcb_no_operation(x.Get()).sequence;
    const uint64_t requests = after - before - 1;
    EXPECT_LE(requests, kSearchRequests);
    std::cout << c.Title << ": " << requests << " requests\n";
  }
}

// The real program, counted from outside by a display of the tests' own.
TEST_F(WindowBudgetTest, ProgramFindsTheRealWindowWithinTheBudget) {
  XRequestCounter counter;
  std::string problem;
  ASSERT_TRUE(counter.Start(server_.Number(), &problem)) << problem;
  TempDir dir;
  struct Case {
    const char* Title;
    int ExitStatus;
    const char* Said;  // on standard error
  };
  const Case cases[] = {{"glim-absent", 1, "window \"glim-absent\" not found"},
                        {"glim-real", 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Title);
    const std::string path = dir.Path() + "/win.png";
    const uint64_t before = counter.Requests();
    const CommandResult r =
        RunCommand({GLIM_PROGRAM, "/win=" + std::string(c.Title), "/file=" + path},
                   std::chrono::seconds(120), "", {"DISPLAY=" + counter.Display()});
    const uint64_t requests = counter.Requests() - before;
    ASSERT_FALSE(r.TimedOut);
    ASSERT_TRUE(r.Exited) << r.Err;
    EXPECT_EQ(r.ExitStatus, c.ExitStatus) << r.Err;
    EXPECT_NE(r.Err.find(c.Said), std::string::npos) << r.Err;
    EXPECT_LE(requests, kSearchRequests + kOtherRequests);
    std::cout << c.Title << ": " << requests << " requests\n";
    if (c.ExitStatus != 0) continue;
    const auto image = ReadPngFile(path);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->Width, 64);
    ASSERT_EQ(image->Height, 48);
    for (const RgbColor pixel : image->Pixels) ASSERT_EQ(pixel, kRealColor);
  }
}

}  // namespace
}  // namespace glim::test
