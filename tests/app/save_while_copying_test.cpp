#include "app/save_while_copying.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/native_path.h"
#include "tests/support/program_fixture.h"

namespace glim {
namespace {

using Messages = std::vector<std::string>;

// The files a save written while the screen arrives in strips makes are
// those of a grab followed by a save, and a copy that gives up half-way
// leaves nothing of the attempt: the plain grab and save follow.
TEST_F(ProgramFixture, SavingWhileCopyingWritesTheSameFiles) {
  const std::vector<std::string> area = {"/l=3", "/t=5", "/w=301", "/h=97"};
  for (const char* name : {"a.png", "a.jpg", "a.tif", "a.bmp", "a.gif"}) {
    std::vector<std::string> args = area;
    args.push_back("/file=" + Native(std::string("plain/") + name));
    desktop_.RowStrip = 0;
    ASSERT_EQ(Run(args), 0);
    const std::string plain = ReadFileBytes(Native(std::string("plain/") + name));
    for (const bool gives_up : {false, true}) {
      desktop_.RowStrip = 10;
      desktop_.RowCopyGivesUp = gives_up;
      desktop_.Copies.clear();
      args.back() = "/file=" + Native(std::string("strips/") + name);
      args.push_back("/log=log.txt");
      ASSERT_EQ(Run(args), 0) << name;
      args.pop_back();
      EXPECT_EQ(ReadFileBytes(Native(std::string("strips/") + name)), plain) << name << gives_up;
      // The folder is logged once even when the first attempt was dropped.
      EXPECT_EQ(Log(), (Messages{"Folder: " + dir_.Path() + Native("/strips/")}))
          << name << gives_up;
      EXPECT_TRUE(desktop_.Failures.empty()) << name;
    }
  }
  // BMP writes the bottom row first and GIF needs every colour first: they
  // wait for the whole copy.
  EXPECT_EQ(desktop_.RowCopies, 3 * 3);  // PNG, JPEG, TIFF: each of the three runs
}

// With anything between the copy and the save (cursor, clipboard, filters)
// the copy and the save take turns, as always.
TEST_F(ProgramFixture, CapturesThatNeedAStepBetweenDoNotOverlap) {
  desktop_.RowStrip = 10;
  for (const char* extra : {"/invert", "/grayscale", "/cb", "/cursor"}) {
    const std::string name = std::string("f") + (extra + 1) + ".png";
    EXPECT_EQ(Run({"/l=0", "/t=0", "/w=30", "/h=30", extra, "/file=" + name}), 0) << extra;
    EXPECT_TRUE(PathExists(name)) << extra;
  }
  EXPECT_EQ(desktop_.RowCopies, 0);
}

}  // namespace
}  // namespace glim
