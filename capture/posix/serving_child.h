#pragma once

namespace glim {

// In a forked child that serves the clipboard after the program has ended:
// keeps `report` as descriptor 3 (returned) and nothing else of the parent's
// open files, puts /dev/null on standard input, output and error, and holds
// no folder busy.
int DetachServingChild(int report);

}  // namespace glim
