#pragma once

#include <cstdint>

#include "gif/gif_encoder.h"

namespace glim {

// The number of codes that sending n pixels as runs of 1, 2, 3, ... pixels
// takes when at most `limit` codes may follow one clear code.
int64_t TriangleCost(int64_t n, int64_t limit);
// floor(sqrt(x)) for x >= 0, by Newton's method from a power of two above it.
int64_t IntSqrt(int64_t x);

// Writes a code stream that any GIF LZW decoder reads back, compressing only
// runs of equal pixels and keeping no string table. It predicts the decoder's
// table instead: after a clear, the code of pixel P followed by the next free
// codes makes the decoder build runs of 2, 3, 4, ... pixels P, and a run of
// n pixels P can then be sent as the single code first_free_code_ + n - 2.
class TRLEEncoder final : public TGIFEncoder {
 protected:
  void EmitClear() override;
  void EncodePixels() override;

 private:
  void EmitCounted(int code);
  void FlushRun(int64_t n);
  void FlushAfterClear(int64_t n);
  void FlushRepeatOrRestart(int64_t n);
  void FlushUsingTable(int64_t n);
  void LiftClearLimit() { clear_at_ = code_ceiling_; }
  void RestoreClearLimit();

  // The decoder's state since the last clear, as the encoder sees it.
  int run_pixel_ = -1;     // the run being collected
  int table_pixel_ = 0;    // the pixel whose runs the decoder's table holds
  int64_t table_max_ = 0;  // the longest run of table_pixel_ it holds
  int64_t codes_sent_ = 0;
  int64_t bump_at_ = 0;  // codes_sent_ at which the decoder's code size grows next
  int64_t bump_at_start_ = 0;
  int64_t clear_at_ = 0;  // codes_sent_ at which a clear code is forced
  int64_t clear_at_start_ = 0;
  int64_t code_ceiling_ = 0;  // most codes that may follow one clear code
};

}  // namespace glim
