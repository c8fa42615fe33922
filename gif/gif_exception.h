#pragma once

#include <stdexcept>

namespace glim {

// The errors the GIF writer and the colour reduction raise themselves.
class GIFException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace glim
