/*
 * Checks which command lines AnswerPosixFlag answers by itself, by running it against a test
 * desktop and comparing the returned status with what the desktop recorded.
 */
#include "app/posix_flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/usage_text.h"
#include "tests/support/test_desktop.h"

namespace glim {
namespace {

// An empty result means that the line was not taken; a value is the exit status. The path put in
// front stands as argv[0], so args holds just what a user types.
std::optional<int> Answer(TestDesktop& desktop, std::vector<const char*> args) {
  args.insert(args.begin(), "/usr/bin/glim");
  return AnswerPosixFlag(static_cast<int>(args.size()), args.data(), desktop);
}

TEST(PosixFlags, HelpAndVersionAloneAreAnswered) {
  const std::string version =
      "Glimmerstroke 3.0\nCopyright (c) 2026 the glim developers. MIT License.\n";
  const struct {
    const char* flag;
    std::string out;
  } cases[] = {{"--help", UsageText()}, {"-h", UsageText()}, {"--version", version}};
  for (const auto& c : cases) {
    // A new desktop per flag keeps the output of one case out of the next.
    TestDesktop desktop;
    EXPECT_EQ(Answer(desktop, {c.flag}), 0) << c.flag;
    EXPECT_EQ(desktop.StandardOutput, c.out) << c.flag;
    EXPECT_TRUE(desktop.Copies.empty());
  }
}

// Anything else is an ordinary command line, read as always.
TEST(PosixFlags, EveryOtherCommandLineIsLeftAlone) {
  // The match is exact in case and count: --help with /full beside it is left alone.
  const std::vector<std::vector<const char*>> lines = {
      {}, {"--HELP"}, {"-help"}, {"--help", "/full"}, {"/full", "--version"}, {"-v"}, {"/help"}};
  for (const auto& line : lines) {
    TestDesktop desktop;
    EXPECT_FALSE(Answer(desktop, line).has_value()) << (line.empty() ? "" : line[0]);
    EXPECT_TRUE(desktop.StandardOutput.empty());
  }
}

TEST(PosixFlags, AClosedStandardOutputIsReported) {
  TestDesktop desktop;
  desktop.OutputBroken = true;
  EXPECT_EQ(Answer(desktop, {"--version"}), 1);
  EXPECT_EQ(desktop.Failures,
            (std::vector<std::string>{"glim: cannot write to standard output: Broken pipe"}));
}

}  // namespace
}  // namespace glim
