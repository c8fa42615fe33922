#pragma once

namespace glim {

// Descriptors 0, 1 and 2 are open from the start: one the caller closed
// (`glim >&-`) is opened on /dev/null, so that no file, display or bus
// connection the program opens later takes its number and receives image
// bytes or failure lines meant for the standard channel. Runs first in
// main(), before anything opens a descriptor.
void OpenStandardDescriptors();

// Whether descriptor `fd` (0 to 2) was closed when the program started: what
// is written there goes nowhere and must not count as written.
bool StandardDescriptorWasClosed(int fd);

}  // namespace glim
