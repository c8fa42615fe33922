// The real program against properties that a hostile X client set to
// millions of items: on the root (the stacking list, the work area) and on
// windows (titles, states, frame extents). glim reads each only up to its
// cap, so /win and /workarea work as before within 64 MiB of address space;
// reading such a property whole takes several times that.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/x11/test_client.h"
#include "tests/platform/x11/x_fixture.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

constexpr char kTitle[] = "glim real window";
// Items a hostile client adds: 4 M window ids is the list that cost 46 s and
// 924 MB; 32 MB of title, states or extents.
constexpr size_t kBogusIds = size_t{4} << 20;
constexpr size_t kBogusItems = size_t{8} << 20;
constexpr size_t kBogusTitleBytes = size_t{32} << 20;

// Sets `property` of `window` to `head`, `count` copies of `filler`, then
// `tail`, appended in pieces of 4 MB (BIG-REQUESTS takes 16 MB): few enough
// that the window manager, which reads a title anew at each change, is not
// kept busy.
template <typename Item>
void SetLongProperty(TestClient& client, xcb_window_t window, const std::string& property,
                     xcb_atom_t type, const std::vector<Item>& head, size_t count, Item filler,
                     const std::vector<Item>& tail) {
  constexpr uint8_t format = sizeof(Item) * 8;
  xcb_connection_t* c = client.Get();
  const xcb_atom_t atom = client.Atom(property);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom, type, format,
                      static_cast<uint32_t>(head.size()), head.data());
  const std::vector<Item> piece(std::min<size_t>(count, (size_t{4} << 20) / sizeof(Item)), filler);
  for (size_t done = 0; done < count; done += piece.size()) {
    const size_t n = std::min(piece.size(), count - done);
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, atom, type, format,
                        static_cast<uint32_t>(n), piece.data());
  }
  xcb_change_property(c, XCB_PROP_MODE_APPEND, window, atom, type, format,
                      static_cast<uint32_t>(tail.size()), tail.data());
  client.Sync();
}

// The size of the property in bytes as the server holds it now.
size_t PropertySize(TestClient& client, xcb_window_t window, const std::string& property) {
  xcb_connection_t* c = client.Get();
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(
          c, xcb_get_property(c, 0, window, client.Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
          nullptr),
      &std::free);
  return reply ? reply->bytes_after : 0;
}

enum class Spoiled {
  StackingBelowTheClients,  // bogus ids, then the real list: the clients are topmost
  StackingAboveTheClients,  // the real list, then bogus ids: the clients are buried
  TitleOfAnotherWindow,     // a window on top whose title starts with the one searched
  StateOfTheWindow,
  FrameExtentsOfTheWindow,
  WorkArea,
};

struct Case {
  const char* Name;
  Spoiled What;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.Name; }

constexpr ScreenSpec kManagedScreen{640, 480, 24, true};

class HostileProperties : public SuiteServerTest<kManagedScreen, ::testing::TestWithParam<Case>> {
 protected:
  CommandResult Glim(std::vector<std::string> args) {
    args.insert(args.begin(), GLIM_PROGRAM);
    RunOptions options;
    options.ExtraEnv.push_back("DISPLAY=" + server_->Display());
    options.WorkingDirectory = dir_.Path();
    options.Timeout = std::chrono::seconds(120);
#if !defined(__SANITIZE_ADDRESS__)
#if defined(__has_feature)
#if !__has_feature(address_sanitizer)
    options.Limits.push_back({RLIMIT_AS, rlim_t{64} << 20});
#endif
#else
    options.Limits.push_back({RLIMIT_AS, rlim_t{64} << 20});
#endif
#endif
    return RunCommand(args, options);
  }

  TempDir dir_;
};

TEST_P(HostileProperties, BoundedReadsKeepTheCaptureWorking) {
  TestClient::WindowSpec spec;
  spec.Title = kTitle;
  spec.X = 60;
  spec.Y = 50;
  spec.Width = 200;
  spec.Height = 120;
  const xcb_window_t window = client_->CreateWindow(spec);
  const auto frame = client_->TopLevelBox(window);
  ASSERT_TRUE(frame.has_value());
  TestClient::WindowSpec decoy_spec;
  decoy_spec.Title = "glim decoy";
  decoy_spec.X = 300;
  decoy_spec.Y = 200;
  decoy_spec.Width = 90;
  decoy_spec.Height = 70;
  const xcb_window_t decoy = client_->CreateWindow(decoy_spec);
  const xcb_window_t root = client_->Root();

  std::vector<std::string> args{std::string("/win=") + kTitle, "/file=out.png"};
  int want_width = frame->Width, want_height = frame->Height;
  bool found = true;
  std::string spoiled;
  size_t spoiled_size = 0;
  switch (GetParam().What) {
    case Spoiled::StackingBelowTheClients:
    case Spoiled::StackingAboveTheClients: {
      const auto real = client_->Property32(root, "_NET_CLIENT_LIST_STACKING");
      ASSERT_TRUE(real.has_value() && !real->empty()) << "openbox lists no clients";
      const bool below = GetParam().What == Spoiled::StackingBelowTheClients;
      SetLongProperty<uint32_t>(*client_, root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW,
                                below ? std::vector<uint32_t>{} : *real, kBogusIds, 0x00dead01,
                                below ? *real : std::vector<uint32_t>{});
      found = below;
      spoiled = "_NET_CLIENT_LIST_STACKING";
      spoiled_size = (kBogusIds + real->size()) * 4;
      break;
    }
    case Spoiled::TitleOfAnotherWindow: {
      std::vector<uint8_t> head(kTitle, kTitle + std::strlen(kTitle));
      SetLongProperty<uint8_t>(*client_, decoy, "_NET_WM_NAME", client_->Atom("UTF8_STRING"), head,
                               kBogusTitleBytes, 'x', {});
      spoiled = "_NET_WM_NAME";
      spoiled_size = head.size() + kBogusTitleBytes;
      break;
    }
    case Spoiled::StateOfTheWindow:
      SetLongProperty<uint32_t>(*client_, window, "_NET_WM_STATE", XCB_ATOM_ATOM, {}, kBogusItems,
                                XCB_ATOM_PRIMARY, {});
      spoiled = "_NET_WM_STATE";
      spoiled_size = kBogusItems * 4;
      break;
    case Spoiled::FrameExtentsOfTheWindow: {
      const auto real = client_->Property32(window, "_NET_FRAME_EXTENTS");
      ASSERT_TRUE(real.has_value() && real->size() == 4) << "openbox set no frame extents";
      SetLongProperty<uint32_t>(*client_, window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, *real,
                                kBogusItems, 0, {});
      spoiled = "_NET_FRAME_EXTENTS";
      spoiled_size = (4 + kBogusItems) * 4;
      break;
    }
    case Spoiled::WorkArea: {
      const auto real = client_->Property32(root, "_NET_WORKAREA");
      ASSERT_TRUE(real.has_value() && real->size() >= 4) << "openbox set no work area";
      SetLongProperty<uint32_t>(*client_, root, "_NET_WORKAREA", XCB_ATOM_CARDINAL, *real,
                                kBogusItems, 7, {});
      args = {"/workarea", "/file=out.png"};
      want_width = static_cast<int>((*real)[2]);
      want_height = static_cast<int>((*real)[3]);
      spoiled = "_NET_WORKAREA";
      spoiled_size = (real->size() + kBogusItems) * 4;
      break;
    }
  }
  const bool on_root = spoiled == "_NET_CLIENT_LIST_STACKING" || spoiled == "_NET_WORKAREA";
  const xcb_window_t holder =
      on_root ? root : (GetParam().What == Spoiled::TitleOfAnotherWindow ? decoy : window);
  ASSERT_EQ(PropertySize(*client_, holder, spoiled), spoiled_size)
      << "the window manager replaced " << spoiled << " before glim ran";

  const CommandResult r = Glim(args);
  ASSERT_TRUE(r.Started) << r.Problem;
  ASSERT_TRUE(r.Exited) << "signal " << r.Signal << (r.TimedOut ? " (timed out)" : "");
  if (!found) {
    EXPECT_EQ(r.ExitStatus, 1) << r.Err;
    EXPECT_NE(r.Err.find(std::string("window \"") + kTitle + "\" not found"), std::string::npos)
        << r.Err;
    return;
  }
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  const auto image = ReadPngFile(dir_.Path() + "/out.png");
  ASSERT_TRUE(image.has_value()) << "no PNG saved; stderr: " << r.Err;
  EXPECT_EQ(image->Width, want_width);
  EXPECT_EQ(image->Height, want_height);
}

INSTANTIATE_TEST_SUITE_P(
    Glim, HostileProperties,
    ::testing::Values(Case{"StackingListBelowTheClients", Spoiled::StackingBelowTheClients},
                      Case{"StackingListAboveTheClients", Spoiled::StackingAboveTheClients},
                      Case{"TitleOfAnotherWindow", Spoiled::TitleOfAnotherWindow},
                      Case{"StateOfTheWindow", Spoiled::StateOfTheWindow},
                      Case{"FrameExtentsOfTheWindow", Spoiled::FrameExtentsOfTheWindow},
                      Case{"WorkArea", Spoiled::WorkArea}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace glim::test
