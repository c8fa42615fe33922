#pragma once

#include <string>

namespace glim {

// A shared library loaded when it is first needed and kept for the rest of
// the process; its calls are looked up by name into typed pointers.
class RuntimeLibrary {
 public:
  // Loads `name` (a soname such as "libpng16.so.16"); Ok() tells whether it
  // was found, Problem() why not.
  explicit RuntimeLibrary(const char* name);

  bool Ok() const { return problem_.empty(); }
  const std::string& Problem() const { return problem_; }

  // Sets `slot` to the call `symbol`; false (and Problem() set) when the
  // library has no such call or was not loaded.
  template <typename Function>
  bool Find(const char* symbol, Function& slot) {
    slot = reinterpret_cast<Function>(Symbol(symbol));
    return slot != nullptr;
  }

 private:
  void* Symbol(const char* symbol);

  std::string name_;
  void* handle_ = nullptr;
  std::string problem_;
};

}  // namespace glim
