/*
 * Lists the server's monitors as boxes, giving an empty list whenever the extension, its version
 * or the reply is lacking.
 */
#include "platform/x11/x11_monitors.h"

#include <xcb/randr.h>

#include "platform/x11/x11_reply.h"

namespace glim {

std::vector<ScreenBox> ReadMonitors(X11Connection& x) {
  std::vector<ScreenBox> monitors;
  xcb_connection_t* c = x.Get();
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  if (randr == nullptr || !randr->present) return monitors;
  const auto version =
      TakeReply(c, xcb_randr_query_version_reply, xcb_randr_query_version(c, 1, 5));
  // GetMonitors only exists from RandR 1.5 on, so the version must be settled before it is sent.
  if (!version || (version->major_version == 1 && version->minor_version < 5)) return monitors;
  const auto reply =
      TakeReply(c, xcb_randr_get_monitors_reply, xcb_randr_get_monitors(c, x.Root(), 1));
  if (!reply) return monitors;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
       xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t& m = *it.data;
    // Right and bottom are exclusive: a 1280-wide monitor at 1920 ends at 3200.
    const ScreenBox box{m.x, m.y, m.x + m.width, m.y + m.height};
    if (m.primary) {
      monitors.insert(monitors.begin(), box);
    } else {
      monitors.push_back(box);
    }
  }
  return monitors;
}

}  // namespace glim
