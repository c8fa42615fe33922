#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glim {

// A window property as the server holds it, or the part of it that was read.
struct PropertyValue {
  xcb_atom_t Type = XCB_ATOM_NONE;
  uint8_t Format = 0;  // 8, 16 or 32 bits per item
  std::vector<uint8_t> Bytes;
  uint32_t BytesAfter = 0;  // what the server holds beyond the bytes read

  // The items of a 32-bit property (CARDINAL, WINDOW, ATOM); empty for other formats.
  std::vector<uint32_t> Items32() const;
};

// Any client may set any property to anything, so every read is bounded: at
// most `max_units` 4-byte units from `offset_units` on are asked for, and the
// server sends no more than that. Requests are split from replies so that
// many can be in flight at once.
xcb_get_property_cookie_t RequestProperty(xcb_connection_t* connection, xcb_window_t window,
                                          xcb_atom_t property, uint32_t max_units,
                                          uint32_t offset_units = 0);
// Nothing when the property is not set, the window is gone or the reply is malformed.
std::optional<PropertyValue> ReceiveProperty(xcb_connection_t* connection,
                                             xcb_get_property_cookie_t cookie);

std::optional<PropertyValue> ReadProperty(xcb_connection_t* connection, xcb_window_t window,
                                          xcb_atom_t property, uint32_t max_units);
// The last `max_units` units of the property: one round trip when it is no
// longer than that, two when it is (its length is learnt from the first).
std::optional<PropertyValue> ReadPropertyEnd(xcb_connection_t* connection, xcb_window_t window,
                                             xcb_atom_t property, uint32_t max_units);

// A GetProperty reply as it came from the server: the 32-byte header, then
// the value. Nothing when the property is not set or when the header's
// format and lengths do not fit the reply's size.
std::optional<PropertyValue> ParsePropertyReply(const uint8_t* reply, size_t size);

}  // namespace glim
