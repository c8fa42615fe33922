#include "gif/gif_writer.h"

#include <algorithm>
#include <cstring>

namespace glim {

TGIFWriter::~TGIFWriter() {
  // Close() is the normal way out; here only a forgotten flush is caught, and
  // a destructor must not throw (growing the buffer can).
  try {
    Close();
  } catch (...) {
  }
}

size_t TGIFWriter::Write(const uint8_t* data, size_t count) {
  // An empty write leaves nothing pending, or Close() would emit a zero-length
  // sub-block, which a decoder takes for the end of the image data.
  if (count == 0) return 0;
  size_t done = 0;
  while (done < count) {
    const size_t room = static_cast<size_t>(kSubBlockSize - SubBlockFill);
    const size_t n = std::min(room, count - done);
    std::memcpy(SubBlock.data() + SubBlockFill, data + done, n);
    SubBlockFill += static_cast<int>(n);
    done += n;
    if (SubBlockFill == kSubBlockSize) EmitSubBlock();
  }
  // Set after the loop: a write that fills a sub-block and goes on into the
  // next must still leave its tail pending.
  Pending = SubBlockFill > 1;
  return count;
}

void TGIFWriter::EmitSubBlock() {
  if (SubBlockFill > 1) {
    SubBlock[0] = static_cast<uint8_t>(SubBlockFill - 1);
    Target.insert(Target.end(), SubBlock.begin(), SubBlock.begin() + SubBlockFill);
  }
  SubBlockFill = 1;
  Pending = false;
}

}  // namespace glim
