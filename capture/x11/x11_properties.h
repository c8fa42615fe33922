#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glim {

// A window property as the server holds it.
struct PropertyValue {
  xcb_atom_t Type = XCB_ATOM_NONE;
  uint8_t Format = 0;  // 8, 16 or 32 bits per item
  std::vector<uint8_t> Bytes;

  // The items of a 32-bit property (CARDINAL, WINDOW, ATOM); empty for other formats.
  std::vector<uint32_t> Items32() const;
};

// Requests are split from replies so that many can be in flight at once.
xcb_get_property_cookie_t RequestProperty(xcb_connection_t* connection, xcb_window_t window,
                                          xcb_atom_t property);
// Nothing when the property is not set or the window is gone.
std::optional<PropertyValue> ReceiveProperty(xcb_connection_t* connection,
                                             xcb_get_property_cookie_t cookie);

std::optional<PropertyValue> ReadProperty(xcb_connection_t* connection, xcb_window_t window,
                                          xcb_atom_t property);

}  // namespace glim
