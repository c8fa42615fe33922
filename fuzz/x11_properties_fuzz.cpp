// X11 property readers: a GetProperty reply as a server could send it, to
// ParsePropertyReply and then to what each EWMH property means. The first
// byte chooses whether the reply's value length is left as the input has it
// (most such headers are refused) or set to what the reply holds, so that
// the interpretations see every format and length.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/finding.h"
#include "fuzz/fuzz_target.h"
#include "platform/x11/x11_properties.h"
#include "platform/x11/x11_window_properties.h"

namespace glim::fuzz {
namespace {

constexpr size_t kHeader = 32;

void CheckParsed(const PropertyValue& v, const std::vector<uint8_t>& reply) {
  if (v.Format != 0 && v.Format != 8 && v.Format != 16 && v.Format != 32)
    Finding("format %u accepted", v.Format);
  if (v.Bytes.size() > reply.size() - kHeader)
    Finding("value of %zu bytes from a reply of %zu", v.Bytes.size(), reply.size());
  if (!std::equal(v.Bytes.begin(), v.Bytes.end(), reply.begin() + kHeader))
    Finding("value differs from the reply's bytes");
}

void CheckMeanings(const PropertyValue& v, const std::optional<PropertyValue>& other) {
  const auto items = v.Items32();
  if (items.size() != (v.Format == 32 ? v.Bytes.size() / 4 : 0))
    Finding("%zu items of format %u from %zu bytes", items.size(), v.Format, v.Bytes.size());

  const auto windows = TopmostFirst(v);
  if (!std::equal(windows.begin(), windows.end(), items.rbegin(), items.rend()))
    Finding("stacking list not reversed");
  if (FirstWindow(v) != (items.empty() ? uint32_t{XCB_WINDOW_NONE} : items[0]))
    Finding("first window wrong");

  // A value is the title made of its own bytes exactly when it is whole text.
  const std::string own(v.Bytes.begin(), v.Bytes.end());
  if (TitleIs(v, own) != (v.Format == 8 && v.BytesAfter == 0)) Finding("own title misjudged");
  if (TitleIs(v, own + "x")) Finding("a longer title matched");
  if (uint64_t{TitleUnits(own)} * 4 < own.size()) Finding("title read short");

  if (const auto box = WorkAreaOf(v, other)) {
    if (box->Left < 0 || box->Top < 0 || box->Left > 0xffff || box->Top > 0xffff ||
        box->Right - box->Left > 0xffff || box->Bottom - box->Top > 0xffff ||
        box->Right < box->Left || box->Bottom < box->Top)
      Finding("work area {%d,%d,%d,%d}", box->Left, box->Top, box->Right, box->Bottom);
  } else if (items.size() >= 4) {
    // Refused only for a coordinate beyond 16 bits in the box it chose.
    bool wide = false;
    for (size_t i = 0; i < items.size(); ++i) wide |= items[i] > 0xffff;
    if (!wide) Finding("work area of %zu items refused", items.size());
  }

  if (const auto e = FrameExtentsOf(v)) {
    for (int32_t side : {e->Left, e->Right, e->Top, e->Bottom})
      if (side < 0 || side > (1 << 15)) Finding("extent %d", side);
  } else if (items.size() >= 4) {
    Finding("four extents refused");
  }

  if (!items.empty()) {
    const xcb_atom_t a = items.front(), b = items.back();
    if (!HasStates(v, a, b)) Finding("listed states not found");
  }
  if (v.Format != 32 && HasStates(v, 0, 0)) Finding("states found in format %u", v.Format);
}

}  // namespace

int FuzzOne(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool fit_length = data[0] & 1;
  std::vector<uint8_t> reply(data + 1, data + size);
  if (fit_length && reply.size() >= kHeader) {
    const uint8_t format = reply[1];
    const uint32_t value_len = format == 8 || format == 16 || format == 32
                                   ? static_cast<uint32_t>((reply.size() - kHeader) / (format / 8))
                                   : 0;
    std::memcpy(&reply[16], &value_len, 4);
  }
  const auto value = ParsePropertyReply(reply.data(), reply.size());
  if (!value) return 0;
  CheckParsed(*value, reply);
  // A second property (the current desktop beside the work area) from the
  // end of the same bytes.
  std::optional<PropertyValue> other;
  if (value->Bytes.size() >= 4) {
    PropertyValue desktop;
    desktop.Type = XCB_ATOM_CARDINAL;
    desktop.Format = 32;
    desktop.Bytes.assign(value->Bytes.end() - 4, value->Bytes.end());
    other = desktop;
  }
  CheckMeanings(*value, other);
  CheckMeanings(*value, std::nullopt);
  return 0;
}

}  // namespace glim::fuzz
