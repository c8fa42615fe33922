#include "app/posix_command_line.h"

#include <gtest/gtest.h>

#include "app/tokenizer.h"

namespace glim {
namespace {

struct RebuildCase {
  std::vector<const char*> argv;
  const char* text;
  std::vector<std::string> entries;
};

TEST(RebuildPosixCommandLine, RebuildsTheTextTheTokenizerExpects) {
  const RebuildCase cases[] = {
      {{"/home/v/bin/glim"}, "glim", {}},
      {{"/home/v/bin/glim", "/file=/home/ann/shots/a.png", "/win=Quarterly Report"},
       "glim /file=\"/home/ann/shots/a.png\" /win=\"Quarterly Report\"",
       {"/file=/home/ann/shots/a.png", "/win=Quarterly Report"}},
      {{"glim", "/full", "/file=a.png"}, "glim /full /file=a.png", {"/full", "/file=a.png"}},
      {{"glim", "/win=say \"hi\" now"}, "glim /win=say \"hi\" now", {"/win=say hi"}},
      {{"glim", "/del= "}, "glim /del=\" \"", {"/del= "}},
      {{"glim", "script.txt", "/full"}, "glim script.txt /full", {"/full"}},
      {{"glim", "/a b"}, "glim /a b", {"/a b"}},
  };
  for (const auto& c : cases) {
    const auto rebuilt = RebuildPosixCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(rebuilt.Text, c.text);
    EXPECT_EQ(TokenizeCommandLine(rebuilt.Text).Entries(), c.entries) << rebuilt.Text;
    EXPECT_EQ(rebuilt.HasFirstArgument, c.argv.size() > 1);
    if (c.argv.size() > 1) {
      EXPECT_EQ(rebuilt.FirstArgument, c.argv[1]);
    }
  }
}

}  // namespace
}  // namespace glim
