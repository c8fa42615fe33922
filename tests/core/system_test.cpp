#include "core/system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_desktop.h"

namespace glim {
namespace {

// Callers give the line alone; the program's name goes before it once.
TEST(System, ReportFailureWritesTheLineAfterTheProgramsName) {
  TestDesktop desktop;
  desktop.ReportFailure("cannot open display :5");
  desktop.ReportFailure("");
  desktop.ReportFailure("glim: already named");
  EXPECT_EQ(desktop.Failures, (std::vector<std::string>{"glim: cannot open display :5",
                                                        "glim: ", "glim: glim: already named"}));
}

// Each distinct line once per system, whatever comes between; ReportFailure
// itself never drops a repeat.
TEST(System, ReportFailureOnceSaysEachLineOnce) {
  TestDesktop desktop;
  desktop.ReportFailureOnce("no monitors");
  desktop.ReportFailureOnce("no windows");
  desktop.ReportFailure("saved nothing");
  desktop.ReportFailureOnce("no monitors");
  desktop.ReportFailure("saved nothing");
  desktop.ReportFailureOnce(std::string("no windows"));
  desktop.ReportFailureOnce("no monitors ");
  EXPECT_EQ(desktop.Failures, (std::vector<std::string>{
                                  "glim: no monitors", "glim: no windows", "glim: saved nothing",
                                  "glim: saved nothing", "glim: no monitors "}));
  TestDesktop other;
  other.ReportFailureOnce("no monitors");
  EXPECT_EQ(other.Failures, std::vector<std::string>{"glim: no monitors"});
}

}  // namespace
}  // namespace glim
