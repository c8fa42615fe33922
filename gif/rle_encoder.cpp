/*
 * Sends runs of equal pixels as LZW codes by tracking what the decoder's table must hold.
 * EncodePixels collects runs, and FlushRun sends each as single pixels, as known run codes, or as
 * a new ladder of runs after a clear, comparing code counts. Pixel and run codes pass through
 * EmitCounted, which may force a clear, so the table state can vanish after a code.
 */
#include "gif/rle_encoder.h"

namespace glim {

int64_t IntSqrt(int64_t x) {
  if (x < 2) return x;
  int64_t r = 1;
  for (int64_t q = x; q > 0; q /= 4) r *= 2;
  for (;;) {
    const int64_t a = (x / r + r) / 2;
    // Rounding can make the estimate swing: for 3 it goes 2, 1, then 2 again, and the r + 1 test
    // ends that with 1.
    if (a == r || a == r + 1) return r;
    r = a;
  }
}

// With a limit of 3 a full ladder covers 6 pixels, so 8 pixels take 3 + 2 = 5 codes. Clear codes
// are not counted.
int64_t TriangleCost(int64_t n, int64_t limit) {
  const int64_t per = limit * (limit + 1) / 2;  // pixels of one full ladder
  int64_t cost = 0;
  if (per > 0) {
    cost = n / per * limit;
    n %= per;
  }
  if (n > 0) {
    // The smallest m whose triangle m(m + 1) / 2 reaches n.
    int64_t m = IntSqrt(n);
    while (m * (m + 1) >= 2 * n) --m;
    while (m * (m + 1) < 2 * n) ++m;
    cost += m;
  }
  return cost;
}

void TRLEEncoder::EncodePixels() {
  bump_at_start_ = clear_code_ - 1;
  // Small code sizes grow within a few codes; clearing after 9 keeps them small.
  clear_at_start_ = minimum_code_size_ <= 3 ? 9 : clear_code_ - 2;
  code_ceiling_ = kMaxCode - first_free_code_;

  EmitClear();
  // No colour index is -1, so the first pixel always opens a run.
  run_pixel_ = -1;
  int64_t run_length = 0;
  while (PixelsLeft() > 0) {
    const int pixel = NextPixel();
    if (run_length > 0 && pixel != run_pixel_) {
      FlushRun(run_length);
      run_length = 0;
    }
    if (pixel == run_pixel_) {
      ++run_length;
    } else {
      run_pixel_ = pixel;
      run_length = 1;
    }
  }
  // No differing pixel follows the last run to flush it.
  FlushRun(run_length);
}

void TRLEEncoder::EmitClear() {
  bump_at_ = bump_at_start_;
  clear_at_ = clear_at_start_;
  codes_sent_ = 0;
  table_max_ = 0;
  clear_pending_ = true;
  PackCode(clear_code_);
  code_size_ = initial_code_size_;
}

void TRLEEncoder::EmitCounted(int code) {
  clear_pending_ = false;
  PackCode(code);
  ++codes_sent_;
  if (codes_sent_ >= bump_at_) {
    ++code_size_;
    // With a clear code of 256 the size grows after 255, 767 and 1791 codes.
    bump_at_ += int64_t{1} << (code_size_ - 1);
  }
  if (codes_sent_ >= clear_at_) EmitClear();
}

void TRLEEncoder::RestoreClearLimit() {
  clear_at_ = clear_at_start_;
  if (codes_sent_ >= clear_at_start_) EmitClear();
}

void TRLEEncoder::FlushRun(int64_t n) {
  if (n == 1) {
    EmitCounted(run_pixel_);
  } else if (clear_pending_) {
    FlushAfterClear(n);
  } else if (table_max_ >= 2 && table_pixel_ == run_pixel_) {
    FlushUsingTable(n);
  } else {
    FlushRepeatOrRestart(n);
  }
}

void TRLEEncoder::FlushAfterClear(int64_t n) {
  LiftClearLimit();
  table_pixel_ = run_pixel_;
  int64_t k = 1;
  while (n > 0) {
    if (k == 1) {
      // Set before sending, because a forced clear inside EmitCounted resets it to 0.
      table_max_ = 1;
      EmitCounted(run_pixel_);
      n -= 1;
    } else if (k <= n) {
      table_max_ = k;
      EmitCounted(static_cast<int>(first_free_code_ + k - 2));
      n -= k;
    } else {
      // For 8 pixels the ladder sends 1, 2 and 3, then the 2 left over by their own code; that
      // code still makes the decoder add the run of 4.
      ++table_max_;
      EmitCounted(n == 1 ? run_pixel_ : static_cast<int>(first_free_code_ + n - 2));
      break;
    }
    // A forced clear empties the decoder's table: the ladder starts again.
    k = codes_sent_ == 0 ? 1 : k + 1;
  }
  RestoreClearLimit();
}

void TRLEEncoder::FlushRepeatOrRestart(int64_t n) {
  // The 1 is the clear code. Five pixels restart (1 + 3 < 5); four go out singly (1 + 3 is not
  // below 4).
  if (1 + TriangleCost(n, code_ceiling_) < n) {
    EmitClear();
    FlushAfterClear(n);
  } else {
    for (int64_t i = 0; i < n; ++i) EmitCounted(run_pixel_);
  }
}

void TRLEEncoder::FlushUsingTable(int64_t n) {
  // Ten pixels with a longest run of 4 take two codes of 4 and one of 2.
  int64_t reps = n / table_max_;
  int64_t rest = n % table_max_;
  int64_t rest_cost = rest > 0 ? 1 : 0;
  if (codes_sent_ + reps + rest_cost > code_ceiling_) {
    // The codes left before the ceiling are used up; the last one forces a clear, and the rest
    // starts a new ladder.
    reps = code_ceiling_ - codes_sent_;
    rest = n - reps * table_max_;
    rest_cost = 1 + TriangleCost(rest, code_ceiling_);
  }
  if (1 + TriangleCost(n, code_ceiling_) < reps + rest_cost) {
    EmitClear();
    FlushAfterClear(n);
    return;
  }
  LiftClearLimit();
  const int longest = static_cast<int>(first_free_code_ + table_max_ - 2);
  for (int64_t i = 0; i < reps; ++i) EmitCounted(longest);
  if (rest > 0) {
    if (clear_pending_) {
      FlushAfterClear(rest);
    } else if (rest == 1) {
      EmitCounted(run_pixel_);
    } else {
      EmitCounted(static_cast<int>(first_free_code_ + rest - 2));
    }
  }
  RestoreClearLimit();
}

}  // namespace glim
