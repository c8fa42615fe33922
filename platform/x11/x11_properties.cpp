#include "platform/x11/x11_properties.h"

#include <cstring>

#include "platform/x11/x11_reply.h"

namespace glim {

namespace {

// The fixed part of every X reply; a GetProperty reply's value follows it.
constexpr size_t kReplyHeader = 32;

}  // namespace

std::vector<uint32_t> PropertyValue::Items32() const {
  std::vector<uint32_t> items;
  if (Format != 32) return items;
  items.resize(Bytes.size() / 4);
  if (!items.empty()) std::memcpy(items.data(), Bytes.data(), items.size() * 4);
  return items;
}

xcb_get_property_cookie_t RequestProperty(xcb_connection_t* connection, xcb_window_t window,
                                          xcb_atom_t property, uint32_t max_units,
                                          uint32_t offset_units) {
  return xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, offset_units,
                          max_units);
}

// GetProperty reply (X11 protocol, section GetProperty):
//   byte 0      1 (a reply)          byte 1      format: 0, 8, 16 or 32
//   bytes 2-3   sequence number      bytes 4-7   reply length in 4-byte units
//   bytes 8-11  type (atom)          bytes 12-15 bytes after
//   bytes 16-19 value length in format units   bytes 20-31 unused
//   then the value, padded to 4 bytes.
std::optional<PropertyValue> ParsePropertyReply(const uint8_t* reply, size_t size) {
  if (!reply || size < kReplyHeader) return std::nullopt;
  xcb_get_property_reply_t fields;
  static_assert(sizeof fields == kReplyHeader);
  std::memcpy(&fields, reply, sizeof fields);
  if (fields.type == XCB_ATOM_NONE) return std::nullopt;
  if (fields.format != 0 && fields.format != 8 && fields.format != 16 && fields.format != 32) {
    return std::nullopt;
  }
  const uint64_t value_bytes = uint64_t{fields.value_len} * (fields.format / 8);
  if (value_bytes > size - kReplyHeader) return std::nullopt;
  PropertyValue value;
  value.Type = fields.type;
  value.Format = fields.format;
  value.BytesAfter = fields.bytes_after;
  value.Bytes.assign(reply + kReplyHeader, reply + kReplyHeader + value_bytes);
  return value;
}

std::optional<PropertyValue> ReceiveProperty(xcb_connection_t* connection,
                                             xcb_get_property_cookie_t cookie) {
  const auto reply = TakeReply(connection, xcb_get_property_reply, cookie);
  if (!reply) return std::nullopt;
  // XCB holds the whole reply the header's length announced.
  const size_t size = kReplyHeader + size_t{reply->length} * 4;
  return ParsePropertyReply(reinterpret_cast<const uint8_t*>(reply.get()), size);
}

std::optional<PropertyValue> ReadProperty(xcb_connection_t* connection, xcb_window_t window,
                                          xcb_atom_t property, uint32_t max_units) {
  return ReceiveProperty(connection, RequestProperty(connection, window, property, max_units));
}

std::optional<PropertyValue> ReadPropertyEnd(xcb_connection_t* connection, xcb_window_t window,
                                             xcb_atom_t property, uint32_t max_units) {
  auto head = ReadProperty(connection, window, property, max_units);
  if (!head || head->BytesAfter == 0) return head;
  // Both counts come from the server; it may have changed the property
  // since, and then answers the second request with an error: nothing.
  const uint64_t total_units = (uint64_t{head->Bytes.size()} + head->BytesAfter) / 4;
  const uint64_t offset = total_units > max_units ? total_units - max_units : 0;
  return ReceiveProperty(connection, RequestProperty(connection, window, property, max_units,
                                                     static_cast<uint32_t>(offset)));
}

}  // namespace glim
