/*
 * Loads the systemd bus calls at run time, so the program starts without the library and only the
 * features needing it fail. The first request opens the library and fills a table of function
 * pointers; later requests get the same table, or the same failure text.
 */
#include "capture/portal/sd_bus_library.h"

#include <dlfcn.h>

namespace glim {
namespace {

constexpr const char* kLibrary = "libsystemd.so.0";

template <typename Function>
bool Resolve(void* library, const char* name, Function& slot, std::string* problem) {
  // The slot's own type sets the cast, so a slot declared with the wrong signature would still
  // compile.
  slot = reinterpret_cast<Function>(dlsym(library, name));
  if (slot) return true;
  *problem = std::string(kLibrary) + " has no " + name;
  return false;
}

struct Loaded {
  SdBus calls{};
  bool ok = false;
  std::string problem;
};

Loaded Load() {
  Loaded loaded;
  // Never closed: the calls stay valid for the whole process.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    // dlerror may return null, which must not be appended to a string.
    loaded.problem = std::string("cannot load ") + kLibrary + (why ? std::string(": ") + why : "");
    return loaded;
  }
  SdBus& c = loaded.calls;
  std::string* p = &loaded.problem;
  // The chain stops at the first missing name, so the problem text names that one and the slots
  // after it stay null.
  loaded.ok = Resolve(library, "sd_bus_open_user", c.OpenUser, p) &&
              Resolve(library, "sd_bus_flush_close_unref", c.FlushCloseUnref, p) &&
              Resolve(library, "sd_bus_get_unique_name", c.GetUniqueName, p) &&
              Resolve(library, "sd_bus_call_method", c.CallMethod, p) &&
              Resolve(library, "sd_bus_match_signal", c.MatchSignal, p) &&
              Resolve(library, "sd_bus_process", c.Process, p) &&
              Resolve(library, "sd_bus_wait", c.Wait, p) &&
              Resolve(library, "sd_bus_message_read", c.Read, p) &&
              Resolve(library, "sd_bus_message_enter_container", c.EnterContainer, p) &&
              Resolve(library, "sd_bus_message_exit_container", c.ExitContainer, p) &&
              Resolve(library, "sd_bus_message_skip", c.Skip, p) &&
              Resolve(library, "sd_bus_message_unref", c.MessageUnref, p) &&
              Resolve(library, "sd_bus_slot_unref", c.SlotUnref, p) &&
              Resolve(library, "sd_bus_error_free", c.ErrorFree, p);
  return loaded;
}

}  // namespace

const SdBus* LoadSdBus(std::string* problem) {
  // Initialised once, even with several threads calling; a failed load is kept too and not tried
  // again.
  static const Loaded loaded = Load();
  if (!loaded.ok) {
    *problem = loaded.problem;
    return nullptr;
  }
  return &loaded.calls;
}

}  // namespace glim
