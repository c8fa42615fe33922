#include "gif/rle_encoder.h"

namespace glim {

int64_t IntSqrt(int64_t x) {
  if (x < 2) return x;
  int64_t r = 1;
  for (int64_t q = x; q > 0; q /= 4) r *= 2;
  for (;;) {
    const int64_t a = (x / r + r) / 2;
    if (a == r || a == r + 1) return r;
    r = a;
  }
}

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
  BumpAtStart = ClearCode - 1;
  // Small code sizes grow within a few codes; clearing after 9 keeps them small.
  ClearAtStart = MinimumCodeSize <= 3 ? 9 : ClearCode - 2;
  CodeCeiling = kMaxCode - FirstFreeCode;

  EmitClear();
  RunPixel = -1;
  int64_t runLength = 0;
  while (PixelsLeft() > 0) {
    const int pixel = NextPixel();
    if (runLength > 0 && pixel != RunPixel) {
      FlushRun(runLength);
      runLength = 0;
    }
    if (pixel == RunPixel) {
      ++runLength;
    } else {
      RunPixel = pixel;
      runLength = 1;
    }
  }
  FlushRun(runLength);
}

void TRLEEncoder::EmitClear() {
  BumpAt = BumpAtStart;
  ClearAt = ClearAtStart;
  CodesSent = 0;
  TableMax = 0;
  ClearPending = true;
  PackCode(ClearCode);
  CodeSize = InitialCodeSize;
}

void TRLEEncoder::EmitCounted(int code) {
  ClearPending = false;
  PackCode(code);
  ++CodesSent;
  if (CodesSent >= BumpAt) {
    ++CodeSize;
    BumpAt += int64_t{1} << (CodeSize - 1);
  }
  if (CodesSent >= ClearAt) EmitClear();
}

void TRLEEncoder::RestoreClearLimit() {
  ClearAt = ClearAtStart;
  if (CodesSent >= ClearAtStart) EmitClear();
}

void TRLEEncoder::FlushRun(int64_t n) {
  if (n == 1) {
    EmitCounted(RunPixel);
  } else if (ClearPending) {
    FlushAfterClear(n);
  } else if (TableMax >= 2 && TablePixel == RunPixel) {
    FlushUsingTable(n);
  } else {
    FlushRepeatOrRestart(n);
  }
}

void TRLEEncoder::FlushAfterClear(int64_t n) {
  LiftClearLimit();
  TablePixel = RunPixel;
  int64_t k = 1;
  while (n > 0) {
    if (k == 1) {
      TableMax = 1;
      EmitCounted(RunPixel);
      n -= 1;
    } else if (k <= n) {
      TableMax = k;
      EmitCounted(static_cast<int>(FirstFreeCode + k - 2));
      n -= k;
    } else {
      ++TableMax;
      EmitCounted(n == 1 ? RunPixel : static_cast<int>(FirstFreeCode + n - 2));
      break;
    }
    // A forced clear empties the decoder's table: the ladder starts again.
    k = CodesSent == 0 ? 1 : k + 1;
  }
  RestoreClearLimit();
}

void TRLEEncoder::FlushRepeatOrRestart(int64_t n) {
  if (1 + TriangleCost(n, CodeCeiling) < n) {
    EmitClear();
    FlushAfterClear(n);
  } else {
    for (int64_t i = 0; i < n; ++i) EmitCounted(RunPixel);
  }
}

void TRLEEncoder::FlushUsingTable(int64_t n) {
  int64_t reps = n / TableMax;
  int64_t rest = n % TableMax;
  int64_t restCost = rest > 0 ? 1 : 0;
  if (CodesSent + reps + restCost > CodeCeiling) {
    reps = CodeCeiling - CodesSent;
    rest = n - reps * TableMax;
    restCost = 1 + TriangleCost(rest, CodeCeiling);
  }
  if (1 + TriangleCost(n, CodeCeiling) < reps + restCost) {
    EmitClear();
    FlushAfterClear(n);
    return;
  }
  LiftClearLimit();
  const int longest = static_cast<int>(FirstFreeCode + TableMax - 2);
  for (int64_t i = 0; i < reps; ++i) EmitCounted(longest);
  if (rest > 0) {
    if (ClearPending) {
      FlushAfterClear(rest);
    } else if (rest == 1) {
      EmitCounted(RunPixel);
    } else {
      EmitCounted(static_cast<int>(FirstFreeCode + rest - 2));
    }
  }
  RestoreClearLimit();
}

}  // namespace glim
