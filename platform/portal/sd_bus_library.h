#pragma once

#include <systemd/sd-bus.h>

#include <string>

namespace glim {

// The sd-bus calls the portal path makes, taken from libsystemd when the
// portal is first needed: the program does not load libsystemd and the
// libraries it pulls in (compression, crypto) on the many runs that never
// speak D-Bus. The types come from the header, so a call through a pointer
// is checked as a direct call would be.
struct SdBus {
  decltype(&sd_bus_open_user) OpenUser;
  decltype(&sd_bus_close_unref) CloseUnref;
  decltype(&sd_bus_is_ready) IsReady;
  decltype(&sd_bus_set_method_call_timeout) SetMethodCallTimeout;
  decltype(&sd_bus_get_unique_name) GetUniqueName;
  decltype(&sd_bus_call_method) CallMethod;
  decltype(&sd_bus_match_signal) MatchSignal;
  decltype(&sd_bus_add_match) AddMatch;
  decltype(&sd_bus_process) Process;
  decltype(&sd_bus_wait) Wait;
  decltype(&sd_bus_message_read) Read;
  decltype(&sd_bus_message_enter_container) EnterContainer;
  decltype(&sd_bus_message_exit_container) ExitContainer;
  decltype(&sd_bus_message_skip) Skip;
  decltype(&sd_bus_message_get_sender) GetSender;
  decltype(&sd_bus_message_unref) MessageUnref;
  decltype(&sd_bus_slot_unref) SlotUnref;
  decltype(&sd_bus_error_free) ErrorFree;
};

// The calls, loaded once per process; nullptr with `problem` ("cannot load
// libsystemd.so.0: ...") when the library or one of its calls is missing.
const SdBus* LoadSdBus(std::string* problem);

}  // namespace glim
