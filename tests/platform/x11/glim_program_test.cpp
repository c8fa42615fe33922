// The real program against a real X server: what it saves is what the
// screen showed, for every way of choosing the area.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/x11/x_fixture.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/required.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

using Spec = TestClient::WindowSpec;

// An area as a corner and a size, while ScreenBox holds the far edges, so a ScreenBox becomes a
// Rect by subtracting Left from Right and Top from Bottom. The corner may be negative: a window 10
// pixels past the top left edges starts at -10,-10.
struct Rect {
  int Left, Top, Width, Height;
};

std::string RectText(const Rect& r) {
  return "{" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
         std::to_string(r.Width) + "," + std::to_string(r.Height) + "}";
}

// googletest builds a new fixture object for each test, so dir_ is constructed afresh and tests
// can reuse file names such as log.txt. The server, by contrast, is reached through the base
// class, and tests that change its state (a panel, a monitor, the clipboard) undo that at their
// end.
class ProgramTest : public SharedXTest {
 protected:
  // The program's path goes in front as argv[0], and DISPLAY is added after the caller's
  // variables. No working directory is set here, so tests pass full paths made by File(). A test
  // that needs another DISPLAY or relative names calls RunCommand itself.
  CommandResult Glim(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), GLIM_PROGRAM);
    env.push_back("DISPLAY=" + server_->Display());
    return RunCommand(args, std::chrono::seconds(30), "", env);
  }

  std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }

  // Checks that the saved image is the block `r` of the screen: pixels off
  // the screen black, the others as plain GetImage sees them now.
  void ExpectScreenBlock(const std::string& png, const Rect& r, const char* what) {
    // The ASSERTs leave only this helper, not the test that called it. The size is checked before
    // the pixels, so that the loops below never read outside the image.
    const auto image = ReadPngFile(png);
    ASSERT_TRUE(image.has_value()) << what << ": no PNG at " << png;
    ASSERT_EQ(image->Width, r.Width) << what << " rect " << RectText(r);
    ASSERT_EQ(image->Height, r.Height) << what << " rect " << RectText(r);
    // The screen is read now, after glim has ended, so whatever was in the picture must still
    // stand unchanged: callers destroy their windows only after this check. The size 1024x768 is
    // fixed here and in the row arithmetic below.
    const auto screen = client_->ScreenPixels(0, 0, 1024, 768);
    ASSERT_TRUE(screen.has_value());
    int wrong = 0;
    for (int y = 0; y < r.Height; ++y) {
      for (int x = 0; x < r.Width; ++x) {
        // Image coordinates become screen coordinates by adding the corner. With Left = -10,
        // column 0 is screen column -10, which is off the screen and must be black, and column 10
        // is screen column 0. `on` has to be settled before the array is indexed, since a negative
        // sx would read another row or outside the data.
        const int sx = r.Left + x, sy = r.Top + y;
        const bool on = sx >= 0 && sy >= 0 && sx < 1024 && sy < 768;
        const RgbColor want = on ? (*screen)[sy * 1024 + sx] : RgbColor{0, 0, 0};
        const RgbColor have = image->At(x, y);
        // The count goes up for wrong pixels only, because && stops at the first false side. The
        // first three are reported one by one; the rest show only in the total, so a wholly wrong
        // image does not print 786432 failures.
        if (have != want && ++wrong <= 3) {
          ADD_FAILURE() << what << ": pixel " << x << "," << y << " have " << ColorText(have)
                        << " want " << ColorText(want);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << what;
  }

  // A lopsided pattern window to give the screen content worth comparing.
  xcb_window_t Backdrop() {
    // Undecorated and at 0,0, so pattern pixel x,y lies at screen pixel x,y. The clipboard test
    // relies on this when it compares the image with PatternPixel directly.
    Spec spec;
    spec.Title = "glim backdrop";
    spec.X = 0;
    spec.Y = 0;
    spec.Width = 1024;
    spec.Height = 768;
    spec.Undecorated = true;
    spec.Pattern = PatternPixel;
    return client_->CreateWindow(spec);
  }

  Rect FrameOf(xcb_window_t window) {
    // A function that returns a value cannot use ASSERT, so a missing box is recorded as a failure
    // and an all-zero Rect is returned. A later ExpectScreenBlock with that Rect then fails on the
    // width.
    const auto box = client_->TopLevelBox(window);
    EXPECT_TRUE(box.has_value());
    return box ? Rect{box->Left, box->Top, box->Width, box->Height} : Rect{};
  }

  TempDir dir_;
};

TEST_F(ProgramTest, FullScreenIsTheScreen) {
  Backdrop();
  const CommandResult r = Glim({"/full", "/file=" + File("full.png")});
  // A program ended by a signal has no exit status of its own, so this is settled before
  // ExitStatus is looked at.
  ASSERT_TRUE(r.Exited) << "signal " << r.Signal;
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  ExpectScreenBlock(File("full.png"), {0, 0, 1024, 768}, "/full");
}

TEST_F(ProgramTest, WorkAreaLeavesThePanelOut) {
  Backdrop();
  Spec panel;
  panel.Title = "glim program panel";
  panel.Dock = true;
  panel.Y = 738;
  panel.Width = 1024;
  panel.Height = 30;
  // The order is left, right, top, bottom, then a start and an end for each side in the same
  // order. Here only the bottom is reserved: 30 rows, over columns 0 to 1023. That leaves 768 - 30
  // = 738 rows, the height expected below.
  panel.StrutPartial = {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1023};
  const xcb_window_t window = client_->CreateWindow(panel);
  // The window manager takes in the new panel in its own time. Without this wait glim could still
  // be given the full 768 rows.
  ASSERT_TRUE(
      TestClient::WaitFor([&] { return desktop_->GetWorkArea() == ScreenBox{0, 0, 1024, 738}; }));
  const CommandResult r = Glim({"/workarea", "/file=" + File("wa.png")});
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  ExpectScreenBlock(File("wa.png"), {0, 0, 1024, 738}, "/workarea");
  // While the panel exists the work area stays 30 rows short, which would change what other tests
  // on the same server see.
  client_->Destroy(window);
}

TEST_F(ProgramTest, ActiveWindowWithAndWithoutFrame) {
  Backdrop();
  Spec spec;
  spec.Title = "glim active one";
  spec.X = 150;
  spec.Y = 140;
  spec.Width = 321;
  spec.Height = 187;
  // The backdrop's pattern with x and y swapped and a shift of 3, so that a grab of the backdrop
  // in place of the window does not match. The same function later gives the expected pixels of
  // the client area.
  spec.Pattern = [](int x, int y) { return PatternPixel(y, x + 3); };
  const xcb_window_t window = client_->CreateWindow(spec);
  desktop_->BringToFront(window);
  // /active takes whichever window is in front when glim looks, and raising a window is a request
  // that the window manager carries out later.
  ASSERT_TRUE(TestClient::WaitFor([&] { return desktop_->GetForegroundWindow() == window; }));

  CommandResult r = Glim({"/active", "/file=" + File("frame.png")});
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  const Rect frame = FrameOf(window);
  // If the frame added nothing, /active with and without /client would give the same picture and
  // the test could not tell them apart.
  ASSERT_GT(frame.Width, spec.Width) << "openbox draws a frame";
  ExpectScreenBlock(File("frame.png"), frame, "/active");

  // This image is compared with the pattern itself and not with the screen, so it also proves that
  // the picture starts at the client area's own corner and holds no part of the frame.
  r = Glim({"/active", "/client", "/file=" + File("client.png")});
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  const auto image = ReadPngFile(File("client.png"));
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->Width, spec.Width);
  ASSERT_EQ(image->Height, spec.Height);
  for (int y = 0; y < spec.Height; ++y) {
    for (int x = 0; x < spec.Width; ++x) {
      ASSERT_EQ(image->At(x, y), spec.Pattern(x, y)) << x << "," << y;
    }
  }
}

TEST_F(ProgramTest, NamedWindowFoundRaisedOrNotFound) {
  Backdrop();
  Spec spec;
  spec.Title = "Quarterly Report";
  spec.X = 300;
  spec.Y = 200;
  spec.Width = 200;
  spec.Height = 120;
  spec.Color = {10, 200, 30};
  // The window spans 300 to 500 across and 200 to 320 down, wholly inside the cover made next,
  // which spans 250 to 650 and 150 to 450. None of it can be seen until it is raised.
  const xcb_window_t named = client_->CreateWindow(spec);
  // Another window covers it; the lookup must bring it to the front first.
  Spec cover;
  cover.Title = "glim cover";
  cover.X = 250;
  cover.Y = 150;
  cover.Width = 400;
  cover.Height = 300;
  cover.Color = {90, 90, 90};
  client_->CreateWindow(cover);

  CommandResult r = Glim({"/win=Quarterly Report", "/client", "/file=" + File("named.png")});
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  // Only the size is checked in this first image: the grab may come before the raised window is
  // drawn, so its pixels could still be the cover's.
  const auto image = ReadPngFile(File("named.png"));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->Width, 200);
  EXPECT_EQ(image->Height, 120);
  // It was brought to the front (the grab itself does not wait for that).
  EXPECT_TRUE(TestClient::WaitFor([&] { return desktop_->GetForegroundWindow() == named; }));
  EXPECT_EQ(desktop_->FindWindowByTitle("Quarterly Report"), named);
  // 400,260 is the middle of the area asked for (300 + 200/2, 200 + 120/2). The next grab is
  // compared with the screen as it is afterwards, so the window must be drawn on top before glim
  // runs again.
  ASSERT_TRUE(TestClient::WaitFor([&] { return client_->ScreenPixel(400, 260) == spec.Color; }))
      << "now on top of the cover";

  r = Glim({"/win=Quarterly Report", "/file=" + File("framed.png")});
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  ExpectScreenBlock(File("framed.png"), FrameOf(named), "/win frame");

  // A first line whose window is not found saves the empty image: a failure.
  r = Glim({"/win=Quarterly", "/file=" + File("missing.png"), "/log=" + File("log.txt")});
  // "Quarterly" is the beginning of a title that is on the screen, so this failure also shows that
  // a title must match as a whole and not by its first word.
  EXPECT_EQ(r.ExitStatus, 1) << r.Err;
  EXPECT_EQ(r.Err, "glim: nothing captured for " + File("missing.png") +
                       ": window \"Quarterly\" not found\n");
  std::ifstream log(File("log.txt"));
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("Quarterly window not found. Please, check the name."),
            std::string::npos)
      << text.str();
}

// One argument is one option: a double quote, a blank or a "/" inside it is
// part of its value and never begins another option.
TEST_F(ProgramTest, EachArgumentIsOneOptionByteForByte) {
  // The title itself holds double quotes. They reach glim inside the argument and must be compared
  // with the title as they are, neither stripped nor taken as quoting.
  Backdrop();
  Spec spec;
  spec.Title = "He said \"hi\"";
  spec.X = 100;
  spec.Y = 100;
  spec.Width = 160;
  spec.Height = 90;
  spec.Color = {200, 40, 40};
  client_->CreateWindow(spec);
  CommandResult r = Glim({"/win=He said \"hi\"", "/client", "/file=" + File("hi.png")});
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  const auto image = ReadPngFile(File("hi.png"));
  ASSERT_TRUE(image.has_value()) << r.Err;
  EXPECT_EQ(image->Width, 160);
  EXPECT_EQ(image->Height, 90);
  EXPECT_EQ(image->At(5, 5), spec.Color);

  // A value built by a wrapper from untrusted text names no other file.
  const std::string work = dir_.Path() + "/work";
  // A folder of its own, apart from hi.png, so that the listing at the end sees just the notes and
  // what the four runs below leave behind.
  std::filesystem::create_directory(work);
  const std::string notes = work + "/notes.txt";
  {
    // The stream is a temporary, closed at the end of this statement, so the notes are on disk
    // before glim starts.
    std::ofstream(notes) << "the user's notes";
  }
  // Each second argument holds what looks like another option after a quote. Taken whole, `x""
  // /log=notes.txt` is a path: the folder `x"" ` and in it a file `log=notes.txt`. Were the
  // arguments joined and split again, /log or /keys would name a file in the working directory,
  // here the user's notes. The last two cases leave a quote unclosed, one of them after a
  // backslash.
  const std::vector<std::vector<std::string>> lines = {
      {"/full", "/file=x\"\" /log=notes.txt"},
      {"/full", "/file=a\"b\" /keys=v.txt"},
      {"/full", "/file=q\" /log=notes.txt"},
      {"/full", "/file=s\\\" /keys=notes.txt"},
  };
  for (const auto& args : lines) {
    std::vector<std::string> argv{GLIM_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    // The values hold relative names, so the runs must start in the folder of the notes; otherwise
    // a wrongly split option would write elsewhere and the checks would miss it.
    RunOptions options;
    options.Timeout = std::chrono::seconds(30);
    options.ExtraEnv = {"DISPLAY=" + server_->Display()};
    options.WorkingDirectory = work;
    r = RunCommand(argv, options);
    // How glim ends is left open for these odd names, as long as it ends by itself. What counts is
    // which files exist afterwards and what they hold.
    EXPECT_TRUE(r.Exited) << args[1];
    std::ifstream in(notes);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "the user's notes") << args[1];
    EXPECT_FALSE(std::filesystem::exists(work + "/v.txt")) << args[1];
    EXPECT_FALSE(std::filesystem::exists(work + "/ab.bmp")) << args[1];
  }
  // Only the folders and files the values name as a whole were made.
  for (const auto& entry : std::filesystem::directory_iterator(work)) {
    // In all four values a quote comes before the first slash, so the entry made at the top of
    // this folder has a quote in its name. A name without one, other than the notes, came from a
    // value that was cut or stripped.
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "notes.txt" || name.find('"') != std::string::npos) << name;
  }
}

TEST_F(ProgramTest, MaximizedNamedWindowGivesTheWorkArea) {
  Backdrop();
  Spec spec;
  spec.Title = "glim big one";
  spec.Maximized = true;
  spec.Color = {200, 100, 50};
  const xcb_window_t window = client_->CreateWindow(spec);
  // Checked first because the expected area below is that of a maximized window; one left at its
  // ordinary size would make the comparison meaningless.
  ASSERT_TRUE(desktop_->IsMaximized(window));
  // Active already, so that the frame glim grabs is drawn as the test sees it.
  desktop_->BringToFront(window);
  ASSERT_TRUE(TestClient::WaitFor([&] { return desktop_->GetForegroundWindow() == window; }));
  CommandResult r = Glim({"/win=glim big one", "/file=" + File("max.png")});
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  const ScreenBox area = desktop_->GetWorkArea();
  ExpectScreenBlock(File("max.png"),
                    {area.Left, area.Top, area.Right - area.Left, area.Bottom - area.Top},
                    "maximized /win");
  r = Glim({"/win=glim big one", "/client", "/file=" + File("maxclient.png")});
  // The client area is asked for separately because the window's frame takes part of the work
  // area, so this picture must be smaller than the one before.
  const auto client = desktop_->GetClientRect(window);
  ASSERT_TRUE(client.has_value());
  ExpectScreenBlock(
      File("maxclient.png"),
      {client->Left, client->Top, client->Right - client->Left, client->Bottom - client->Top},
      "maximized /win /client");
}

TEST_F(ProgramTest, RectanglesAreClippedToTheScreen) {
  Backdrop();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Rect want;
  };
  // The far edges are cut and the corner stays. From 1000,700 a size of 100x100 would reach
  // 1100,800; the screen ends at 1024,768, which leaves 24x68. The last case is the narrowest
  // possible, one column. The four sizes all differ, so an image left in rect.png by an earlier
  // case would fail the size check.
  const Case cases[] = {
      {"inside", {"/l=10", "/t=20", "/w=300", "/h=200"}, {10, 20, 300, 200}},
      {"past the right and bottom", {"/l=1000", "/t=700", "/w=100", "/h=100"}, {1000, 700, 24, 68}},
      {"wider than the screen", {"/l=0", "/t=5", "/w=2000", "/h=50"}, {0, 5, 1024, 50}},
      {"last column", {"/l=1023", "/t=0", "/w=1", "/h=768"}, {1023, 0, 1, 768}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("/file=" + File("rect.png"));
    const CommandResult r = Glim(args);
    EXPECT_EQ(r.ExitStatus, 0) << c.name << ": " << r.Err;
    ExpectScreenBlock(File("rect.png"), c.want, c.name);
  }
}

TEST_F(ProgramTest, WindowsPartlyOrWhollyOffTheScreen) {
  Backdrop();
  struct Case {
    const char* name;
    Spec spec;
    Rect want;
    // Whether the log must say that the area was replaced by the default. It is false in each case
    // here, because some part of the window is on the screen; a window wholly off it is tested on
    // a server without a window manager.
    bool off_message;
  };
  // Without a frame the window's rectangle is exactly the one asked for, so the expected areas can
  // be worked out from these numbers alone.
  auto window = [](const char* title, int x, int y, int w, int h) {
    Spec s;
    s.Title = title;
    s.X = x;
    s.Y = y;
    s.Width = w;
    s.Height = h;
    s.Undecorated = true;
    s.Color = {250, 250, 0};
    return s;
  };
  // A window over some edges is cut to its visible part: from x -50 a width of 200 reaches column
  // 150, and from y 600 only 768 - 600 = 168 rows are left. A window past all four edges is not
  // cut: the picture keeps the full 1100x800 from -10,-10, and ExpectScreenBlock wants black for
  // the part off the screen.
  const Case cases[] = {
      {"left and below", window("glim off left", -50, 600, 200, 250), {0, 600, 150, 168}, false},
      {"right", window("glim off right", 900, 50, 300, 200), {900, 50, 124, 200}, false},
      {"over every edge",
       window("glim over all", -10, -10, 1100, 800),
       {-10, -10, 1100, 800},
       false},
  };
  for (const auto& c : cases) {
    const xcb_window_t w = client_->CreateWindow(c.spec);
    // The expected areas hold only if the window is where it was asked to be, so a window manager
    // that shifts it must stop the test here and not show up as wrong pixels.
    const auto placed = desktop_->GetWindowRect(w);
    ASSERT_TRUE(placed.has_value());
    ASSERT_EQ(*placed,
              (ScreenBox{c.spec.X, c.spec.Y, c.spec.X + c.spec.Width, c.spec.Y + c.spec.Height}))
        << c.name << ": the window manager moved it to " << BoxText(*placed);
    const CommandResult r =
        Glim({"/win=" + c.spec.Title, "/file=" + File("off.png"), "/log=" + File("off.txt")});
    EXPECT_EQ(r.ExitStatus, 0) << c.name << ": " << r.Err;
    ExpectScreenBlock(File("off.png"), c.want, c.name);
    const bool said =
        ReadFileBytes(File("off.txt")).find("Capture area is off the screen. Set to default.") !=
        std::string::npos;
    EXPECT_EQ(said, c.off_message) << c.name;
    client_->Destroy(w);
  }
}

// One pointer position and the part of the image that must be red. `red` is in image coordinates,
// already cut at the image's borders; a width and height of 0 mean that no cursor may be drawn.
struct CursorCase {
  const char* name;
  int x, y;  // pointer on the screen
  bool draw;
  Rect red;  // where the cursor lands in the 200x150 image at 100,100
};

class CursorTest : public ProgramTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorTest, DrawnOnlyInsideTheEdgeRule) {
  const CursorCase& c = GetParam();
  // The field covers the whole captured area, columns 100 to 299 and rows 100 to 249, in one
  // colour. Each pixel that is not blue therefore comes from the cursor.
  const RgbColor blue{0, 0, 200}, red{255, 0, 0};
  Spec spec;
  spec.Title = "glim cursor field";
  spec.X = 0;
  spec.Y = 0;
  spec.Width = 500;
  spec.Height = 400;
  spec.Undecorated = true;
  spec.Color = blue;
  const xcb_window_t field = client_->CreateWindow(spec);
  // A 16x16 red cursor with its hot spot in the middle.
  client_->SetSquareCursor(field, 16, 8, red);
  client_->WarpPointer(c.x, c.y);
  std::vector<std::string> args = {"/l=100", "/t=100", "/w=200", "/h=150",
                                   "/file=" + File("cur.png")};
  if (c.draw) args.push_back("/cursor");
  const CommandResult r = Glim(args);
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  const auto image = ReadPngFile(File("cur.png"));
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->Width, 200);
  int wrong = 0;
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) {
      // The far sides are exclusive, so a Rect of width 0 matches no pixel and the whole image
      // must be blue.
      const bool in_red = x >= c.red.Left && x < c.red.Left + c.red.Width && y >= c.red.Top &&
                          y < c.red.Top + c.red.Height;
      const RgbColor want = in_red ? red : blue;
      if (image->At(x, y) != want && ++wrong <= 3) {
        ADD_FAILURE() << c.name << ": pixel " << x << "," << y << " have "
                      << ColorText(image->At(x, y)) << " want " << ColorText(want);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << c.name;
  client_->Destroy(field);
}

// The hot spot is 8 pixels into the cursor, so its left side in the image is x - 100 - 8: for 200
// that is 92, and for 101 it is -7, cut to 0 with 16 - 7 = 9 columns left. At 300 it is 192, with
// 8 columns left. The edges are not alike: on the left or top edge nothing is drawn, on the right
// (300) or bottom (250) edge the cursor is, and one pixel past the right it is not. The names
// become test names, so they must be unique and hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    EdgeRule, CursorTest,
    ::testing::Values(CursorCase{"Inside", 200, 175, true, {92, 67, 16, 16}},
                      CursorCase{"NotAskedFor", 200, 175, false, {0, 0, 0, 0}},
                      CursorCase{"OnTheLeftEdge", 100, 175, true, {0, 0, 0, 0}},
                      CursorCase{"OneRightOfTheLeftEdge", 101, 175, true, {0, 67, 9, 16}},
                      CursorCase{"OnTheRightEdge", 300, 175, true, {192, 67, 8, 16}},
                      CursorCase{"OnTheTopEdge", 200, 100, true, {0, 0, 0, 0}},
                      CursorCase{"OnTheBottomEdge", 200, 250, true, {192 - 100, 142, 16, 8}},
                      CursorCase{"PastTheRightEdge", 301, 175, true, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, ClipboardOutlivesTheProgramAndHoldsNoPipe) {
  if (!ProgramOnPath("xclip")) GLIM_SKIP_MISSING("xclip is not installed");
  Backdrop();
  // RunCommand reads the program's output to its end: a serving process that
  // kept the pipes would hold it until the timeout.
  const auto started = std::chrono::steady_clock::now();
  const CommandResult r = Glim({"/l=0", "/t=0", "/w=64", "/h=32", "/cb"});
  EXPECT_FALSE(r.TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  // glim has ended by now, so an answer here proves that something still serves the selection in
  // its place.
  const CommandResult png =
      RunCommand({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"},
                 std::chrono::seconds(10), "", {"DISPLAY=" + server_->Display()});
  const auto image = ReadPngBytes(png.Out);
  ASSERT_TRUE(image.has_value()) << "no PNG on the clipboard";
  EXPECT_EQ(image->Width, 64);
  EXPECT_EQ(image->Height, 32);
  // The grab began at 0,0 on the backdrop, so image and pattern coordinates are the same.
  EXPECT_EQ(image->At(5, 7), PatternPixel(5, 7));
  // The same selection asked for in a second format. A BMP file begins with the letters BM.
  const CommandResult bmp =
      RunCommand({"xclip", "-selection", "clipboard", "-t", "image/bmp", "-o"},
                 std::chrono::seconds(10), "", {"DISPLAY=" + server_->Display()});
  EXPECT_EQ(bmp.Out.substr(0, 2), "BM");
  // An X selection has one owner at a time. Taking it here ends the ownership of the process glim
  // left behind, so that the clipboard is not still held by it when other tests run.
  client_->TakeSelection("CLIPBOARD");
}

TEST_F(ProgramTest, NoDisplayIsAFailureOfTheJob) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string want;
  };
  const Case cases[] = {
      {"no server", {"DISPLAY=:4711"}, "glim: cannot open display :4711\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {GLIM_PROGRAM, "/full", "/file=" + File("none.png")};
    // Called directly because Glim() would add the DISPLAY of the running server.
    const CommandResult r = RunCommand(args, std::chrono::seconds(20), "", c.env);
    EXPECT_EQ(r.ExitStatus, 1) << c.name;
    EXPECT_EQ(r.Err, c.want) << c.name;
    EXPECT_FALSE(PathExists(File("none.png"))) << c.name;
  }
}

TEST_F(ProgramTest, WaylandNoteOnceOnStandardError) {
  // Two lines, so that a note given for each line and not once for each run would show up twice.
  WriteFileBytes(File("script.txt"), "/l=0 /t=0 /w=8 /h=8\n/full\n");
  const CommandResult r =
      Glim({File("script.txt")}, {"WAYLAND_DISPLAY=glim-test-no-such-compositor"});
  EXPECT_EQ(r.ExitStatus, 0);
  const std::string note = "only X clients can be seen";
  const size_t first = r.Err.find(note);
  ASSERT_NE(first, std::string::npos) << r.Err;
  // The search starts one character after the first find, so it can only meet a second copy of the
  // note.
  EXPECT_EQ(r.Err.find(note, first + 1), std::string::npos) << "said more than once: " << r.Err;
  const CommandResult plain = Glim({"/l=0", "/t=0", "/w=8", "/h=8"});
  EXPECT_EQ(plain.Err, "") << "no note without Wayland";
}

TEST_F(ProgramTest, VersionBox) {
  // Without a display the boxes' texts go to standard output.
  CommandResult r =
      RunCommand({GLIM_PROGRAM, "/version"}, std::chrono::seconds(10), "", {"DISPLAY="});
  EXPECT_EQ(r.ExitStatus, 0);
  // rfind with position 0 can match at the very start only, so this checks how the output begins.
  EXPECT_EQ(r.Out.rfind("Glimmerstroke 3.0\n", 0), 0u) << r.Out;

  // On the display, the box stays until it is closed.
  std::thread run([&] { r = Glim({"/v"}); });
  // glim does not return until its box is closed, so it runs on a second thread while this one
  // closes the box. That thread writes r, which must not be read before the join. Up to there only
  // EXPECT is used: an ASSERT would return with the thread still joinable, and its destructor
  // would end the whole test program.
  WindowId box = kNoWindow;
  EXPECT_TRUE(TestClient::WaitFor([&] {
    box = desktop_->FindWindowByTitle("Version Info");
    return box != kNoWindow;
  }));
  // With no box found there is nothing to send a key to, but the join below must be reached all
  // the same; it then lasts until glim ends or RunCommand's time is up.
  if (box != kNoWindow) {
    // Until the box has its keyboard mapping it may miss a key: send until it goes.
    TestClient::WaitFor([&] {
      client_->SendKey(static_cast<xcb_window_t>(box), 0xff0d /* Return */);
      return !client_->Exists(static_cast<xcb_window_t>(box));
    });
  }
  run.join();
  EXPECT_EQ(r.ExitStatus, 0);
  EXPECT_EQ(r.Out, "") << "the text went to the box";
}

// ---- What users of POSIX tools expect, and the extensions

TEST_F(ProgramTest, HelpAndVersionFlagsPrintAndEndWithoutACapture) {
  const std::string version =
      "Glimmerstroke 3.0\nCopyright (c) 2026 the glim developers. MIT License.\n";
  const struct {
    const char* flag;
    std::string start;
  } cases[] = {{"--help", "Usage: glim [option ...]\n"},
               {"-h", "Usage: glim [option ...]\n"},
               {"--version", version}};
  for (const auto& c : cases) {
    // No display is needed, and none is touched.
    const CommandResult r =
        RunCommand({GLIM_PROGRAM, c.flag}, std::chrono::seconds(10), "", {"DISPLAY="});
    EXPECT_EQ(r.ExitStatus, 0) << c.flag;
    EXPECT_EQ(r.Out.substr(0, c.start.size()), c.start) << c.flag;
    EXPECT_EQ(r.Err, "") << c.flag;
  }
  const CommandResult help = Glim({"--help"});
  EXPECT_NE(help.Out.find("/monitor=N"), std::string::npos) << help.Out;
  // Beside other arguments the flag is an ordinary (unknown) option.
  const CommandResult r = Glim({"--help", "/full", "/file=" + File("shot.png")});
  // An unknown option is no failure: the capture goes ahead, and nothing of the help text is
  // printed.
  EXPECT_EQ(r.ExitStatus, 0);
  EXPECT_EQ(r.Out, "");
  EXPECT_TRUE(PathExists(File("shot.png")));
}

// /help finds the manual from the program's own place: installed beside
// bin/ (share/doc/glim/glim.html) or in the build tree (doc/glim.html).
class HelpTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function only. Without this
    // check the lines below would go on after it.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(std::filesystem::create_directories(File("prefix/bin")));
    // The manual is looked for relative to the program, so a copy is run. The tests can then add
    // and remove manuals around it without touching the real build.
    std::filesystem::copy_file(GLIM_PROGRAM, File("prefix/bin/glim"));
    std::filesystem::create_directories(File("prefix/share/doc/glim"));
    std::filesystem::create_directories(File("tools"));
    // An xdg-open that notes what it was asked to open, and fails for a
    // missing file as the real one does.
    WriteFileBytes(File("tools/xdg-open"), "#!/bin/sh\necho \"$1\" >> \"" + File("opened.txt") +
                                               "\"\n[ -e \"$1\" ] || exit 2\n");
    // Without the execute permission the script would be passed over in the PATH search.
    std::filesystem::permissions(File("tools/xdg-open"), std::filesystem::perms::owner_all);
  }

  CommandResult Help(bool display) {
    return RunCommand({File("prefix/bin/glim"), "/help"}, std::chrono::seconds(20), "",
                      {display ? "DISPLAY=" + server_->Display() : "DISPLAY=",
                       "PATH=" + File("tools") + ":/usr/bin:/bin"});
  }
};

TEST_F(HelpTest, WithoutADisplayThePathAndTheUsageArePrinted) {
  const struct {
    const char* name;
    const char* manual;  // relative to the test folder; empty: none
    std::string first;
  } cases[] = {
      {"installed", "prefix/share/doc/glim/glim.html",
       "Manual: " + File("prefix/share/doc/glim/glim.html")},
      {"build tree", "prefix/bin/doc/glim.html", "Manual: " + File("prefix/bin/doc/glim.html")},
      {"missing", "", "Can't open help file"},
  };
  // Both places are cleared first, so each pass has one manual at most and the path printed shows
  // which place was searched successfully. For the build tree case the manual lies in doc/ next to
  // the copied program.
  for (const auto& c : cases) {
    std::filesystem::remove(File("prefix/share/doc/glim/glim.html"));
    std::filesystem::remove_all(File("prefix/bin/doc"));
    if (*c.manual) {
      std::filesystem::create_directories(std::filesystem::path(File(c.manual)).parent_path());
      WriteFileBytes(File(c.manual), "<html></html>");
    }
    const CommandResult r = Help(false);
    EXPECT_FALSE(r.TimedOut) << c.name;
    EXPECT_EQ(r.ExitStatus, 0) << c.name;
    // The two extra characters are the line's end and the blank line after it, so the first line
    // must match in full and not just begin the same way.
    EXPECT_EQ(r.Out.substr(0, c.first.size() + 2), c.first + "\n\n") << c.name << ": " << r.Out;
    EXPECT_NE(r.Out.find("Usage: glim"), std::string::npos) << c.name;
    EXPECT_FALSE(PathExists(File("opened.txt"))) << c.name << ": nothing is opened";
  }
}

TEST_F(HelpTest, OnTheDisplayTheManualIsOpenedOrABoxSaysItCannotBe) {
  WriteFileBytes(File("prefix/share/doc/glim/glim.html"), "<html></html>");
  CommandResult r = Help(true);
  EXPECT_EQ(r.ExitStatus, 0);
  EXPECT_EQ(r.Out, "");
  // The script appends a line for each call, so equality with a single line also proves that the
  // manual was opened just once.
  EXPECT_EQ(ReadFileBytes(File("opened.txt")), File("prefix/share/doc/glim/glim.html") + "\n");

  std::filesystem::remove(File("prefix/share/doc/glim/glim.html"));
  // The box keeps glim running until it is closed, so, as with the version box, r belongs to the
  // second thread until the join and no ASSERT may come in between.
  std::thread run([&] { r = Help(true); });
  WindowId box = kNoWindow;
  EXPECT_TRUE(TestClient::WaitFor([&] {
    box = desktop_->FindWindowByTitle("Glimmerstroke");
    return box != kNoWindow;
  }));
  if (box != kNoWindow) {
    TestClient::WaitFor([&] {
      client_->SendKey(static_cast<xcb_window_t>(box), 0xff1b /* Escape */);
      return !client_->Exists(static_cast<xcb_window_t>(box));
    });
  }
  run.join();
  EXPECT_EQ(r.ExitStatus, 0);
}

TEST_F(ProgramTest, StandardOutputPipesTheImageIntoADecoder) {
  Backdrop();
  const CommandResult r = Glim({"/l=100", "/t=50", "/w=300", "/h=200", "/fm=png", "/stdout"});
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  // Standard output is saved as it came. Any text printed before the image would displace the PNG
  // signature and make the file unreadable.
  WriteFileBytes(File("piped.png"), r.Out);
  ExpectScreenBlock(File("piped.png"), {100, 50, 300, 200}, "/stdout");
}

// `script` gives the program a terminal for its standard output and error.
TEST_F(ProgramTest, ATerminalGetsNoImageButTheProgressOfASeries) {
  if (!ProgramOnPath("script")) GLIM_SKIP_MISSING("script (util-linux) is not installed");
  const std::string display = "DISPLAY=" + server_->Display();
  // -e hands on glim's exit status as script's own, -c gives the command and -q leaves out
  // script's messages; the record of the session goes to /dev/null. The terminal merges standard
  // output and error, so glim's message is looked for in r.Out.
  CommandResult r = RunCommand(
      {"script", "-qec", std::string(GLIM_PROGRAM) + " /l=0 /t=0 /w=8 /h=8 /stdout", "/dev/null"},
      std::chrono::seconds(20), "", {display});
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_NE(r.Out.find("glim: refusing to write image data to a terminal"), std::string::npos)
      << r.Out;
  EXPECT_EQ(r.Out.find("BM"), std::string::npos);

  // The command is one string that a shell splits, so the path from File() must not hold blanks.
  // An interval of 100 is in milliseconds and is shown as 0.1 s.
  r = RunCommand(
      {"script", "-qec",
       std::string(GLIM_PROGRAM) + " /l=0 /t=0 /w=8 /h=8 /series=2 /i=100 /file=" + File("s.png"),
       "/dev/null"},
      std::chrono::seconds(20), "", {display});
  EXPECT_EQ(r.ExitStatus, 0);
  EXPECT_NE(r.Out.find("glim: shot 1 of 2, " + File("s000.png") + ", next in 0.1 s"),
            std::string::npos)
      << r.Out;
  EXPECT_NE(r.Out.find("glim: shot 2 of 2, " + File("s001.png")), std::string::npos) << r.Out;
  // Not on a terminal: nothing.
  const CommandResult plain =
      Glim({"/l=0", "/t=0", "/w=8", "/h=8", "/series=2", "/i=100", "/file=" + File("p.png")});
  EXPECT_EQ(plain.Err, "");
}

TEST_F(ProgramTest, MonitorsOfTheScreen) {
  Backdrop();
  // The server's own monitor covers the screen; a second one, primary,
  // covers its right half.
  ASSERT_TRUE(client_->AddMonitor("GLIM-RIGHT", {512, 0, 512, 768}, true));
  // Number 1 is the primary monitor although it was added last, and the server's own becomes 2. A
  // valid number wins over the rectangle options, as the third case shows. Number 3 does not
  // exist: it is logged and the rectangle is used instead. The one case that logs comes last, so
  // its message in the shared log.txt cannot be taken for that of an earlier run.
  const struct {
    std::vector<std::string> args;
    Rect want;
    bool logged;
  } cases[] = {
      {{"/monitor=1"}, {512, 0, 512, 768}, false},
      {{"/monitor=2", "/full"}, {0, 0, 1024, 768}, false},
      {{"/monitor=1", "/l=0", "/t=0", "/w=10", "/h=10"}, {512, 0, 512, 768}, false},
      {{"/monitor=3", "/l=0", "/t=0", "/w=10", "/h=10"}, {0, 0, 10, 10}, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("/file=" + File("m.png"));
    args.push_back("/log=" + File("log.txt"));
    const CommandResult r = Glim(args);
    EXPECT_EQ(r.ExitStatus, 0) << c.args[0] << r.Err;
    ExpectScreenBlock(File("m.png"), c.want, c.args[0].c_str());
    const bool logged =
        ReadFileBytes(File("log.txt")).find("Incorrect /monitor value") != std::string::npos;
    EXPECT_EQ(logged, c.logged) << c.args[0];
  }
  // The shared server would otherwise keep the extra monitor, and with it a different primary one.
  client_->RemoveMonitor("GLIM-RIGHT");
}

// openbox keeps every managed window partly on the screen; without a window
// manager a window can lie wholly off it.
TEST(ProgramBareServer, WindowWhollyOffTheScreenGivesTheWholeScreen) {
  // A server of its own, started without a window manager, so that nothing moves the window back
  // into view.
  XServer server;
  if (!server.StartForTest(640, 480, 24, false)) return;
  TestClient client(server.Display());
  Spec backdrop;
  backdrop.Title = "glim bare backdrop";
  backdrop.Width = 640;
  backdrop.Height = 480;
  backdrop.Pattern = PatternPixel;
  client.CreateWindow(backdrop);
  // The left side at 700 is past the last column, 639, so no part is visible whatever the window's
  // width.
  Spec far;
  far.Title = "glim far away";
  far.X = 700;
  far.Y = 100;
  client.CreateWindow(far);
  TempDir dir;
  const CommandResult r =
      RunCommand({GLIM_PROGRAM, "/win=glim far away", "/file=" + dir.Path() + "/far.png",
                  "/log=" + dir.Path() + "/log.txt"},
                 std::chrono::seconds(30), "", {"DISPLAY=" + server.Display()});
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  const auto image = ReadPngFile(dir.Path() + "/far.png");
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->Width, 640);
  ASSERT_EQ(image->Height, 480);
  // One point near the start and the very last pixel: together with the size they show that the
  // default is the whole screen from 0,0 and not a part of it.
  EXPECT_EQ(image->At(17, 33), PatternPixel(17, 33));
  EXPECT_EQ(image->At(639, 479), PatternPixel(639, 479));
  EXPECT_NE(ReadFileBytes(dir.Path() + "/log.txt")
                .find("Capture area is off the screen. Set to default."),
            std::string::npos);
}

TEST(ProgramSeries, ServerKilledInTheMiddle) {
  XServer server;
  if (!server.StartForTest(320, 240, 24, false)) return;
  TempDir dir;
  CommandResult r;
  // The series runs on a second thread so that the server can be killed under it.
  std::thread run([&] {
    r = RunCommand({GLIM_PROGRAM, "/full", "/series=50", "/interval=100",
                    "/file=" + dir.Path() + "/shot.png", "/log=" + dir.Path() + "/log.txt"},
                   std::chrono::seconds(30), "", {"DISPLAY=" + server.Display()});
  });
  // The second picture shows that the series is under way and that the first is done. At 100 ms
  // apart, 50 shots take about 5 seconds, so the kill comes long before the last. The result is
  // kept and asserted only after the join, since leaving early would destroy a running thread.
  const bool started = TestClient::WaitFor([&] { return PathExists(dir.Path() + "/shot001.png"); },
                                           std::chrono::seconds(15));
  // Done even when no picture appeared, so that glim loses its server and the join need not wait
  // for the whole timeout.
  server.Kill();
  run.join();
  ASSERT_TRUE(started) << r.Err;
  ASSERT_TRUE(r.Exited) << "ended by signal " << r.Signal;
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_NE(r.Err.find("glim: cannot"), std::string::npos) << r.Err;
  EXPECT_FALSE(PathExists(dir.Path() + "/shot049.png")) << "the series stopped";
  // A picture saved before the server went must stay complete and readable.
  const auto first = ReadPngFile(dir.Path() + "/shot000.png");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->Width, 320);
}

}  // namespace
}  // namespace glim::test
