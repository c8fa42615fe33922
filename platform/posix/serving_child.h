#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace glim {

// Starts the process that serves the clipboard after the program has ended:
// a grandchild in a session of its own (nobody's child to wait for, never a
// zombie of glim) that keeps nothing of the parent's open files but its
// report descriptor, has /dev/null on its standard channels and holds no
// folder busy. It runs `serve` with that descriptor; `serve` says with
// ReportOwnership whether it owns the selection, then serves and never
// returns. True when it reported owning the selection within `timeout`;
// otherwise `problem` says why, for the user.
bool StartServingChild(const std::function<void(int report)>& serve,
                       std::chrono::milliseconds timeout, std::string* problem);

// In the serving child: tells the parent whether it owns the selection.
void ReportOwnership(int report, bool owned);

}  // namespace glim
