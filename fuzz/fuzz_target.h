#pragma once

// libFuzzer's entry point, the same for every target: it hands the input to
// the target's own FuzzOne. Each <name>_fuzz.cpp defines FuzzOne and includes
// this header, which defines the entry; no other file may include it.

#include <cstddef>
#include <cstdint>

namespace glim::fuzz {

// Checks one input; returns libFuzzer's answer (0, or -1: never keep the input).
int FuzzOne(const uint8_t* data, size_t size);

}  // namespace glim::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return glim::fuzz::FuzzOne(data, size);
}
