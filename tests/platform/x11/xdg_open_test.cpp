// ShellOpen runs xdg-open from PATH with the path as one argument, never
// through a shell. A stand-in xdg-open records what it was given.
#include "platform/posix/xdg_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace glim {
namespace {

class XdgOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeFreshFolder("/tmp/glim-xdg");
    ASSERT_FALSE(folder_.empty());
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", (folder_ + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    std::remove((folder_ + "/xdg-open").c_str());
    std::remove((folder_ + "/args").c_str());
    std::remove((folder_ + "/pwned").c_str());
    rmdir(folder_.c_str());
  }
  // A stand-in that writes each argument on a line of its own and exits with `status`.
  void InstallStandIn(int status) {
    const std::string script = folder_ + "/xdg-open";
    std::ofstream out(script);
    out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << folder_
        << "/args'\nexit " << status << "\n";
    out.close();
    chmod(script.c_str(), 0755);
  }
  std::string Args() {
    std::ifstream in(folder_ + "/args");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string folder_;
  std::string saved_path_;
};

TEST_F(XdgOpenTest, PassesThePathAsOneArgumentUntouched) {
  InstallStandIn(0);
  const std::string hostile = "/tmp/a b/$(touch " + folder_ + "/pwned);`id`'\"x.chm";
  const struct {
    std::string path;
    std::string want;
  } cases[] = {
      {"/opt/glim/glim.chm", "/opt/glim/glim.chm\n"},
      {hostile, hostile + "\n"},
      {"-help.chm", "./-help.chm\n"},  // never read as an option
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(XdgOpen(c.path)) << c.path;
    EXPECT_EQ(Args(), c.want) << c.path;
  }
  struct stat st{};
  EXPECT_NE(stat((folder_ + "/pwned").c_str(), &st), 0) << "the path was run by a shell";
}

TEST_F(XdgOpenTest, NonZeroExitIsFailure) {
  InstallStandIn(3);
  EXPECT_FALSE(XdgOpen("/opt/glim/glim.chm"));
  EXPECT_EQ(Args(), "/opt/glim/glim.chm\n") << "it was run";
}

TEST_F(XdgOpenTest, MissingProgramIsFailure) {
  setenv("PATH", folder_.c_str(), 1);  // holds no xdg-open
  EXPECT_FALSE(XdgOpen("/opt/glim/glim.chm"));
}

}  // namespace
}  // namespace glim
