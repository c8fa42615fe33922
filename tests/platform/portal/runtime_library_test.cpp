/*
 * Tries RuntimeLibrary on libpng, loaded by its file name, and on a library that does not exist,
 * covering a function that is found, one that is missing and a load that fails.
 */
#include "platform/portal/runtime_library.h"

#include <gtest/gtest.h>

namespace glim {
namespace {

TEST(RuntimeLibrary, FindsCallsAndNamesWhatIsMissing) {
  RuntimeLibrary png("libpng16.so.16");
  ASSERT_TRUE(png.Ok()) << png.Problem();
  unsigned long (*version)() = nullptr;
  EXPECT_TRUE(png.Find("png_access_version_number", version));
  ASSERT_NE(version, nullptr);
  EXPECT_GE(version(), 10600u);  // the 1.6 series the header describes

  void (*none)() = nullptr;
  // One failed Find makes Ok false, even though the library loaded and an earlier Find succeeded.
  EXPECT_FALSE(png.Find("png_no_such_call", none));
  EXPECT_FALSE(png.Ok());
  EXPECT_EQ(png.Problem(), "libpng16.so.16 has no png_no_such_call");

  RuntimeLibrary missing("libglim-no-such-library.so.0");
  EXPECT_FALSE(missing.Ok());
  EXPECT_EQ(missing.Problem().rfind("cannot load libglim-no-such-library.so.0: ", 0), 0u)
      << missing.Problem();
  EXPECT_FALSE(missing.Find("anything", none));
}

}  // namespace
}  // namespace glim
