#pragma once

#include <memory>

#include "core/output_file.h"
#include "core/system.h"

namespace glim {

// An output file that goes to standard output: the bytes are kept until
// Commit() (a writer may still patch a header), then written in one piece,
// so a failed save sends nothing at all.
std::unique_ptr<OutputFile> CreateStandardOutputFile(System& system);

}  // namespace glim
