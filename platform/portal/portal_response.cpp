/*
 * Walks the body of a portal's reply in order, the code first and then the dictionary, and stops
 * at the first entry it cannot read.
 */
#include "platform/portal/portal_response.h"

#include <cstring>

namespace glim {

PortalResponse ReadPortalResponse(const SdBus& c, sd_bus_message* message) {
  PortalResponse answer;
  if (c.Read(message, "u", &answer.Code) < 0) {
    answer.Code = 2;
    return answer;
  }
  if (c.EnterContainer(message, 'a', "{sv}") <= 0) return answer;
  while (c.EnterContainer(message, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (c.Read(message, "s", &key) < 0) break;
    const char* uri = nullptr;
    if (std::strcmp(key, "uri") == 0 && c.Read(message, "v", "s", &uri) >= 0) {
      answer.Uri = uri;
    } else if (c.Skip(message, "v") < 0) {
      // A "uri" that is no string lands here too, since its read failed.
      break;
    }
    if (c.ExitContainer(message) < 0) break;
  }
  return answer;
}

}  // namespace glim
