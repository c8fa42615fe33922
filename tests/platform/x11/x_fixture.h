#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/x11/x11_desktop.h"
#include "tests/platform/x11/test_client.h"
#include "tests/platform/x11/x_server.h"

namespace glim::test {

// Tests on the shared server (1024x768x24 with openbox): a test client to
// make windows with, and the backend under test, connected.
class SharedXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem;
    server_ = SharedServer(&problem);
    if (!server_) return SkipOrFailWithoutServer(problem);
    client_ = std::make_unique<TestClient>(server_->Display());
    ASSERT_TRUE(client_->Ok());
    desktop_ = std::make_unique<X11Desktop>(server_->Display());
    ASSERT_TRUE(desktop_->ConnectDisplay(&problem)) << problem;
  }

  XServer* server_ = nullptr;
  std::unique_ptr<TestClient> client_;
  std::unique_ptr<X11Desktop> desktop_;
};

// The screen of a suite's own server.
struct ScreenSpec {
  int Width;
  int Height;
  int Depth;
  bool WindowManager;
};

// Tests on a server of the suite's own, with the screen `kScreen`: started
// before the suite's first test, stopped after its last; each test has a test
// client to make windows with. A fixture's SetUp calls this one first and
// returns when client_ is null: the test was skipped or failed for want of the
// server.
template <const ScreenSpec& kScreen, typename Base = ::testing::Test>
class SuiteServerTest : public Base {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<XServer>();
    if (!server_->Start(kScreen.Width, kScreen.Height, kScreen.Depth, kScreen.WindowManager,
                        &problem_)) {
      server_.reset();
    }
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    if (!server_) return SkipOrFailWithoutServer(problem_);
    auto client = std::make_unique<TestClient>(server_->Display());
    ASSERT_TRUE(client->Ok());
    client_ = std::move(client);
  }

  static inline std::unique_ptr<XServer> server_;
  static inline std::string problem_;
  std::unique_ptr<TestClient> client_;
};

// A lopsided pattern that tells neighbouring pixels and the three channels apart.
inline RgbColor PatternPixel(int x, int y) {
  return RgbColor{static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 3),
                  static_cast<uint8_t>((x ^ (y * 5)) & 0xff)};
}

inline std::string ColorText(RgbColor c) {
  return "(" + std::to_string(c.Red) + "," + std::to_string(c.Green) + "," +
         std::to_string(c.Blue) + ")";
}

inline std::string BoxText(const ScreenBox& b) {
  return "{" + std::to_string(b.Left) + "," + std::to_string(b.Top) + "," +
         std::to_string(b.Right) + "," + std::to_string(b.Bottom) + "}";
}

}  // namespace glim::test
