#pragma once

#include <string>

#include "core/path_syntax.h"

namespace glim {

// A path written with "/", in the platform's own folder separator.
inline std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = kFolderSeparator;
  }
  return path;
}

}  // namespace glim
