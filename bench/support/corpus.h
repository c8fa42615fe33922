#pragma once

#include <string>
#include <vector>

#include "core/capture_bitmap.h"

namespace glim {

// The 1920x1080 screenshots of bench/corpus (its README tells where they come
// from), by file name; GLIM_CORPUS_DIR in the environment points elsewhere.
std::vector<std::string> CorpusNames();
// Loads one of them as a 24-bit CaptureBitmap; throws when it cannot be read.
CaptureBitmap LoadCorpusImage(const std::string& name);

}  // namespace glim
