#include "platform/portal/runtime_library.h"

#include <dlfcn.h>

namespace glim {

RuntimeLibrary::RuntimeLibrary(const char* name) : name_(name) {
  // Never closed: the calls stay valid for the whole process.
  handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    problem_ = "cannot load " + name_ + (why ? std::string(": ") + why : "");
  }
}

void* RuntimeLibrary::Symbol(const char* symbol) {
  if (!handle_) return nullptr;
  void* found = dlsym(handle_, symbol);
  if (!found && problem_.empty()) problem_ = name_ + " has no " + symbol;
  return found;
}

}  // namespace glim
