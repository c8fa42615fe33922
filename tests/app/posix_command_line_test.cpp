/*
 * Checks how a POSIX argument vector becomes option entries: a table pairs argv arrays with the
 * entries expected, and a loop builds one PosixCommandLine per row and compares its fields.
 */
#include "app/posix_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glim {
namespace {

struct ArgvCase {
  // argv[0] is the program's own path and yields no entry, so the row with it alone expects none.
  std::vector<const char*> argv;
  std::vector<std::string> entries;
};

// Whatever one argument holds stays in its one option, byte for byte.
TEST(PosixCommandLine, EachArgumentIsOneOption) {
  // A word before the first option has nothing to join and is dropped, and an empty word adds not
  // even a blank: "/a", "", "b" gives "/a b".
  const ArgvCase cases[] = {
      {{"/home/v/bin/glim"}, {}},
      {{"glim", "/file=/home/ann/shots/a.png", "/win=Quarterly Report"},
       {"/file=/home/ann/shots/a.png", "/win=Quarterly Report"}},
      {{"glim", "/full", "/file=a.png"}, {"/full", "/file=a.png"}},
      {{"glim", "/win=He said \"hi\""}, {"/win=He said \"hi\""}},
      {{"glim", "/full", "/file=x\"\" /log=notes.txt"}, {"/full", "/file=x\"\" /log=notes.txt"}},
      {{"glim", "/file=a\"b\" /keys=v.txt"}, {"/file=a\"b\" /keys=v.txt"}},
      {{"glim", "/file=\" /log=x"}, {"/file=\" /log=x"}},
      {{"glim", "/win=\\\"/full"}, {"/win=\\\"/full"}},
      {{"glim", "/win=  two  blanks  "}, {"/win=  two  blanks  "}},
      {{"glim", "/del= "}, {"/del= "}},
      {{"glim", "/"}, {"/"}},
      {{"glim", "/", "/full"}, {"/", "/full"}},
      {{"glim", "/full/cursor"}, {"/full/cursor"}},
      // A word without the "/" goes on with the option before it, as typed.
      {{"glim", "/win=Quarterly", "Report", "/full"}, {"/win=Quarterly Report", "/full"}},
      {{"glim", "script.txt", "/full"}, {"/full"}},
      {{"glim", "/a", "", "b"}, {"/a b"}},
  };
  for (const auto& c : cases) {
    const auto line = PosixCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    ASSERT_TRUE(line.Options.has_value());
    EXPECT_EQ(line.Options->Entries(), c.entries) << (c.argv.size() > 1 ? c.argv[1] : "");
    EXPECT_EQ(line.HasFirstArgument, c.argv.size() > 1);
    // FirstArgument is the raw argv[1], option or not: script.txt is kept here though it gives no
    // entry.
    if (c.argv.size() > 1) {
      EXPECT_EQ(line.FirstArgument, c.argv[1]);
    }
  }
}

}  // namespace
}  // namespace glim
