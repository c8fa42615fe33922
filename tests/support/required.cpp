/*
 * Reads the switch from the environment on each call; an unset variable or "0" means false.
 */
#include "tests/support/required.h"

#include <cstdlib>
#include <cstring>

namespace glim::test {

bool PiecesRequired() {
  const char* value = std::getenv("GLIM_REQUIRE_DESKTOPS");
  return value != nullptr && std::strcmp(value, "") != 0 && std::strcmp(value, "0") != 0;
}

}  // namespace glim::test
