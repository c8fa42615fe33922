/*
 * Fills one table of sd-bus function pointers from libsystemd on the first request and hands out
 * that same table afterwards, or nullptr if any pointer could not be found.
 */
#include "platform/portal/sd_bus_library.h"

#include "platform/portal/runtime_library.h"

namespace glim {
namespace {

struct Loaded {
  SdBus calls{};
  std::string problem;
};

Loaded Load() {
  Loaded loaded;
  // The pointers outlive this local object, since RuntimeLibrary never closes its handle.
  RuntimeLibrary library("libsystemd.so.0");
  SdBus& c = loaded.calls;
  // Stops at the first call not found, so the problem names that one; if the library did not load,
  // the first Find fails and the load error is kept.
  const bool found =
      library.Find("sd_bus_open_user", c.OpenUser) &&
      library.Find("sd_bus_close_unref", c.CloseUnref) &&
      library.Find("sd_bus_is_ready", c.IsReady) &&
      library.Find("sd_bus_set_method_call_timeout", c.SetMethodCallTimeout) &&
      library.Find("sd_bus_get_unique_name", c.GetUniqueName) &&
      library.Find("sd_bus_call_method", c.CallMethod) &&
      library.Find("sd_bus_match_signal", c.MatchSignal) &&
      library.Find("sd_bus_add_match", c.AddMatch) && library.Find("sd_bus_process", c.Process) &&
      library.Find("sd_bus_wait", c.Wait) && library.Find("sd_bus_message_read", c.Read) &&
      library.Find("sd_bus_message_enter_container", c.EnterContainer) &&
      library.Find("sd_bus_message_exit_container", c.ExitContainer) &&
      library.Find("sd_bus_message_skip", c.Skip) &&
      library.Find("sd_bus_message_get_sender", c.GetSender) &&
      library.Find("sd_bus_message_unref", c.MessageUnref) &&
      library.Find("sd_bus_slot_unref", c.SlotUnref) &&
      library.Find("sd_bus_error_free", c.ErrorFree);
  if (!found) loaded.problem = library.Problem();
  return loaded;
}

}  // namespace

const SdBus* LoadSdBus(std::string* problem) {
  // Runs Load once, even with several threads; a failure is kept too, so later calls report it
  // without trying again.
  static const Loaded loaded = Load();
  if (!loaded.problem.empty()) {
    *problem = loaded.problem;
    return nullptr;
  }
  return &loaded.calls;
}

}  // namespace glim
