/*
 * Reads the current cursor through XFixes and copies it into an X11Cursor that owns its pixels; a
 * missing extension, a failed reply or a pixel count that does not fit the size gives nullopt.
 */
#include "platform/x11/x11_cursor.h"

#include <xcb/xfixes.h>

#include "platform/x11/x11_reply.h"

namespace glim {

std::optional<X11Cursor> ReadCursorImage(X11Connection& x) {
  if (!x.Ok()) return std::nullopt;
  // X11Connection::Open has prefetched this answer, so the lookup normally costs no round trip.
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x.Get(), &xcb_xfixes_id);
  if (!extension || !extension->present) return std::nullopt;
  // XFixes wants its version announced before its first use; both requests
  // go out together, so this costs no extra round trip.
  const auto version_cookie = xcb_xfixes_query_version(x.Get(), 4, 0);
  const auto image_cookie = xcb_xfixes_get_cursor_image(x.Get());
  const auto version = TakeReply(x.Get(), xcb_xfixes_query_version_reply, version_cookie);
  const auto reply = TakeReply(x.Get(), xcb_xfixes_get_cursor_image_reply, image_cookie);
  if (!version || !reply) return std::nullopt;
  X11Cursor found;
  found.At = CursorPoint{reply->x, reply->y};
  CursorImage& cursor = found.Image;
  cursor.HotX = reply->xhot;
  cursor.HotY = reply->yhot;
  cursor.Width = reply->width;
  cursor.Height = reply->height;
  const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
  const int count = xcb_xfixes_get_cursor_image_cursor_image_length(reply.get());
  // A 24 by 24 cursor must bring 576 pixels; otherwise Width and Height would not describe Argb.
  if (count != cursor.Width * cursor.Height) return std::nullopt;
  // The pixels lie inside the reply, which is freed on return, so they are copied.
  cursor.Argb.assign(pixels, pixels + count);
  return found;
}

}  // namespace glim
