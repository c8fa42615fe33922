#pragma once

#include <cstdint>
#include <string>

#include "platform/portal/sd_bus_library.h"

namespace glim {

// What a request's org.freedesktop.portal.Request.Response(u response,
// a{sv} results) said: the response code (0 done, 1 cancelled, 2 failed)
// and results["uri"] when it is a string.
struct PortalResponse {
  uint32_t Code = 2;
  std::string Uri;
};

// Reads `message` with the loaded sd-bus calls. A message of another shape
// reads as a failure (code 2); entries other than "uri", or a "uri" of another
// type, are skipped.
PortalResponse ReadPortalResponse(const SdBus& calls, sd_bus_message* message);

}  // namespace glim
