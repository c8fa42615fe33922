#include "capture/x11/x11_properties.h"

#include <cstring>

#include "capture/x11/x11_reply.h"

namespace glim {

namespace {

// Longest property read, in 4-byte units: 64 MiB, far beyond any title or list.
constexpr uint32_t kMaxPropertyUnits = 16u << 20;

}  // namespace

std::vector<uint32_t> PropertyValue::Items32() const {
  std::vector<uint32_t> items;
  if (Format != 32) return items;
  items.resize(Bytes.size() / 4);
  if (!items.empty()) std::memcpy(items.data(), Bytes.data(), items.size() * 4);
  return items;
}

xcb_get_property_cookie_t RequestProperty(xcb_connection_t* connection, xcb_window_t window,
                                          xcb_atom_t property) {
  return xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                          kMaxPropertyUnits);
}

std::optional<PropertyValue> ReceiveProperty(xcb_connection_t* connection,
                                             xcb_get_property_cookie_t cookie) {
  xcb_generic_error_t* error = nullptr;
  XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &error));
  std::free(error);
  if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
  PropertyValue value;
  value.Type = reply->type;
  value.Format = reply->format;
  const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(reply.get()));
  const int length = xcb_get_property_value_length(reply.get());
  if (length > 0) value.Bytes.assign(data, data + length);
  return value;
}

std::optional<PropertyValue> ReadProperty(xcb_connection_t* connection, xcb_window_t window,
                                          xcb_atom_t property) {
  return ReceiveProperty(connection, RequestProperty(connection, window, property));
}

}  // namespace glim
