#pragma once

#include <string>
#include <string_view>

#include "app/tokenizer.h"

namespace glim::fuzz {

// The program writes wherever its paths point (/file, /log, /keys, folders
// for /del and /sep). A fuzzer must not write outside its scratch folder, so
// lines whose values could leave it are skipped: a value that is absolute or
// holds "..". Values hold "/" only between quotes, so everything else stays
// below the current folder.
inline bool StaysInside(std::string_view line) {
  const OptionList options = TokenizeCommandLine(line);
  for (const std::string& entry : options.Entries()) {
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    const std::string_view value = std::string_view(entry).substr(equals + 1);
    if (!value.empty() && value.front() == '/') return false;
    if (value.find("..") != std::string_view::npos) return false;
  }
  return true;
}

// The same for a script, line by line as the program reads it: lines end at
// LF, CRs are dropped, and a Ctrl-Z ends the line it stands in (the lines
// after it are looked at too, which only skips more).
inline bool ScriptStaysInside(std::string_view script) {
  std::string line;
  for (const char c : script) {
    if (c == '\n' || c == 26) {
      if (!StaysInside(line)) return false;
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  return StaysInside(line);
}

}  // namespace glim::fuzz
