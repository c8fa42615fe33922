#pragma once

#include <gtest/gtest.h>

namespace glim::test {

// True where the run promises every program and desktop the tests use: CI sets
// GLIM_REQUIRE_DESKTOPS=1 after installing every package list, so that a test
// whose desktop or tool is missing there fails instead of passing as skipped.
bool PiecesRequired();

}  // namespace glim::test

// Skips the test (or the helper it is in) because `what` (a message naming the
// missing piece) is missing; fails it instead where PiecesRequired().
#define GLIM_SKIP_MISSING(what)                                                \
  do {                                                                         \
    if (::glim::test::PiecesRequired()) {                                      \
      FAIL() << (what) << " (GLIM_REQUIRE_DESKTOPS=1: this run must have it)"; \
    }                                                                          \
    GTEST_SKIP() << (what);                                                    \
  } while (false)
