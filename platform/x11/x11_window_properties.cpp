/*
 * Interprets window property values that have already been read: matches a title, orders or picks
 * windows, and derives a work area, frame extents or a pair of states. The functions share no
 * state and can be called in any order. Lists too short to hold an answer give nothing or None.
 */
#include "platform/x11/x11_window_properties.h"

#include <algorithm>

namespace glim {

namespace {

// Frame extents beyond this are garbage, not decorations.
constexpr uint32_t kMaxExtent = 1u << 15;
// Work-area coordinates are CARDINALs; anything beyond 16 bits is not a real screen.
constexpr uint32_t kMaxCoordinate = 0xffff;

}  // namespace

uint32_t TitleUnits(const std::string& title) {
  // Rounded up so a partial unit counts: 5 bytes make (5 + 3) / 4 = 2 units.
  const size_t units = (title.size() + 3) / 4;
  return static_cast<uint32_t>(std::min<size_t>(units, UINT32_MAX));
}

bool TitleIs(const PropertyValue& name, const std::string& title) {
  // Unread bytes mean the name is longer than what was fetched, so a matching prefix is not
  // enough.
  return name.Format == 8 && name.BytesAfter == 0 && name.Bytes.size() == title.size() &&
         std::equal(name.Bytes.begin(), name.Bytes.end(), title.begin(),
                    [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
}

std::vector<xcb_window_t> TopmostFirst(const PropertyValue& stacking) {
  std::vector<xcb_window_t> windows = stacking.Items32();
  std::reverse(windows.begin(), windows.end());
  return windows;
}

xcb_window_t FirstWindow(const PropertyValue& value) {
  const auto items = value.Items32();
  return items.empty() ? xcb_window_t{XCB_WINDOW_NONE} : items[0];
}

std::optional<ScreenBox> WorkAreaOf(const PropertyValue& area,
                                    const std::optional<PropertyValue>& current_desktop) {
  const auto boxes = area.Items32();  // x, y, width, height per desktop
  if (boxes.size() < 4) return std::nullopt;
  size_t index = 0;
  if (current_desktop) {
    const auto desktop = current_desktop->Items32();
    if (!desktop.empty()) index = desktop[0];
  }
  // Counts whole boxes only: with 8 items, desktop 2 falls back to box 0, which keeps the four
  // reads below in range.
  if (index >= boxes.size() / 4) index = 0;
  const uint32_t* box = &boxes[index * 4];
  // With each value at most 65535, the sums below reach at most 131070 and cannot overflow
  // int32_t.
  for (int i = 0; i < 4; ++i) {
    if (box[i] > kMaxCoordinate) return std::nullopt;
  }
  const auto left = static_cast<int32_t>(box[0]);
  const auto top = static_cast<int32_t>(box[1]);
  return ScreenBox{left, top, left + static_cast<int32_t>(box[2]),
                   top + static_cast<int32_t>(box[3])};
}

std::optional<FrameExtents> FrameExtentsOf(const PropertyValue& value) {
  const auto items = value.Items32();
  if (items.size() < 4) return std::nullopt;
  // Limited before the cast, so a huge value becomes 32768, not a negative extent.
  auto clamp = [](uint32_t v) { return static_cast<int32_t>(std::min(v, kMaxExtent)); };
  return FrameExtents{clamp(items[0]), clamp(items[1]), clamp(items[2]), clamp(items[3])};
}

bool HasStates(const PropertyValue& state, xcb_atom_t first, xcb_atom_t second) {
  const auto atoms = state.Items32();
  auto has = [&](xcb_atom_t atom) {
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
  };
  return has(first) && has(second);
}

}  // namespace glim
