// The tests run inside a Wine virtual desktop of their own: this program
// starts itself again there and passes on the result.
#include <gtest/gtest.h>

#include "tests/platform/win32/wine_harness.h"

int main(int argc, char** argv) {
  if (const auto status = glim::test::RunInsideTestDesktop()) return *status;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
