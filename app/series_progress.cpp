#include "app/series_progress.h"

#include <cstdio>
#include <string>

#include "core/escaped_text.h"
#include "core/product.h"
#include "core/quoted_name.h"

namespace glim {

SeriesProgress::SeriesProgress(System& system, int32_t count)
    : system_(system),
      count_(count),
      shown_(count > 1 && system.IsTerminal(StandardChannel::Error)) {}

void SeriesProgress::Shot(int32_t number, const std::string& where, int32_t next_ms) {
  if (!shown_) return;
  std::string line = std::string(kMessagePrefix) + "shot " + std::to_string(number) + " of " +
                     std::to_string(count_);
  if (!where.empty()) {
    // The name goes to the user's terminal: one row of it, and no command.
    line += ", ";
    AppendEscaped(line, QuotedName(where));
  }
  const bool last = number >= count_;
  if (!last) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", next_ms / 1000.0);
    line += std::string(", next in ") + seconds + " s";
  }
  // Erase what is left of a longer line; go back to the line's start, so
  // that the next shot, or a failure report, writes over it. The last shot
  // keeps its line.
  line += "\x1b[K";
  line += last ? "\n" : "\r";
  try {
    system_.WriteStandard(StandardChannel::Error, line);
  } catch (const FileError&) {
    shown_ = false;
  }
}

}  // namespace glim
