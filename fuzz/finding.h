#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace glim::fuzz {

// A wrong result is a finding just like a crash: print what was wrong and
// abort, so libFuzzer keeps the input and the replay test fails.
[[noreturn]] inline void Finding(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("FINDING: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  std::abort();
}

}  // namespace glim::fuzz
