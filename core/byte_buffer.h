#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace glim {

// Writers encode into memory; only a thin Save...File wrapper touches the disk.
using ByteBuffer = std::vector<uint8_t>;

inline void PutU8(ByteBuffer& out, uint8_t v) { out.push_back(v); }
inline void PutU16Le(ByteBuffer& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32Le(ByteBuffer& out, uint32_t v) {
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(v >> s));
}
inline void PutU32Be(ByteBuffer& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}
inline void PutBytes(ByteBuffer& out, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}
inline void PutText(ByteBuffer& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace glim
