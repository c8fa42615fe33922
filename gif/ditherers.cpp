/*
 * Turns rows of blue-green-red pixels into palette indices, either by plain lookup or by also
 * spreading each pixel's colour error over pixels not yet visited. In the diffusing classes a
 * channel value takes up its pending error, is clamped and matched, and what the match leaves over
 * is multiplied by the kernel weights and added to later entries; the division by the weights' sum
 * waits until an entry is read. CreateDitherer picks the class. Rows must then be fed in order
 * from the top, since scan direction and pending error carry over from one row to the next.
 */
#include "gif/ditherers.h"

#include <algorithm>
#include <string>

#include "gif/gif_exception.h"

namespace glim {

namespace {

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Looks up the three clamped channel values (red, green, blue).
ColorMatch MatchClamped(TColorLookup& lookup, const int (&v)[3]) {
  // The casts keep the values intact only because callers clamp first; an unclamped 256 would wrap
  // to 0.
  return lookup.MatchColor(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]),
                           static_cast<uint8_t>(v[2]));
}

// The driver's loop over one row: QuantizePixel at CurrentColumn until the
// column leaves the row. `quantize` is the ditherer's own QuantizePixel,
// called directly so that the row loop has no virtual call of its own.
template <class Quantize>
void ForEachPixelOfRow(const TDitherEngine& engine, const uint8_t* bgr, uint8_t* indices,
                       Quantize quantize) {
  const int width = engine.Width();
  // quantize moves the engine's column itself, so x is read afresh after the call and still names
  // the pixel's own column when the index is stored. A quantize that left the column alone would
  // loop forever.
  for (int x = engine.CurrentColumn(); x >= 0 && x < width; x = engine.CurrentColumn()) {
    const uint8_t* p = bgr + 3 * static_cast<size_t>(x);
    indices[x] = quantize(p[2], p[1], p[0]).Index;
  }
}

// One pixel of a buffered ditherer at `column`: adds each channel's pending
// error (its current-row entry, rounded and divided by `divisor`), clamps,
// asks the lookup and stores each channel's remaining error in `error` for
// the caller's kernel to spread. Callers pass a constant divisor, so the
// division becomes a multiplication once this is inlined.
inline ColorMatch DiffusePixel(TColorLookup& lookup, DitherErrorRows& errors, int column,
                               int divisor, uint8_t red, uint8_t green, uint8_t blue,
                               int32_t (&error)[3]) {
  const int in[3] = {red, green, blue};
  int v[3];
  for (int c = 0; c < 3; ++c) {
    const int32_t acc = *errors.At(c, 0, column);
    // Adding half the divisor rounds positive sums to the nearest: with divisor 42, 100 gives 121
    // / 42 = 2. Integer division truncates toward zero, so -100 gives -79 / 42 = -1; replacing it
    // with a flooring division would change the output.
    v[c] = Clamp255(in[c] + (acc + divisor / 2) / divisor);
  }
  const ColorMatch match = MatchClamped(lookup, v);
  const int matched[3] = {match.Color.Red, match.Color.Green, match.Color.Blue};
  // The error is taken from the clamped value, so whatever the clamp cut off is dropped and an
  // error stays within -255 to 255. For 250 plus a pending 20, v is 255; a match of 240 leaves 15,
  // not 30.
  for (int c = 0; c < 3; ++c) error[c] = v[c] - matched[c];
  return match;
}

}  // namespace

// ---------------------------------------------------------------------------
// TDitherEngine: Nearest

TDitherEngine::TDitherEngine(TColorLookup& lookup, int width) : lookup_(lookup), width_(width) {
  // Base constructors run first, so a bad width is rejected before a derived class converts it to
  // size_t to size its error rows.
  if (width <= 0) throw GIFException("Invalid image dimensions");
}

ColorMatch TDitherEngine::QuantizePixel(uint8_t red, uint8_t green, uint8_t blue) {
  const ColorMatch match = lookup_.MatchColor(red, green, blue);
  MoveColumn();
  return match;
}

// Sets the column outright instead of stepping back from where the row ended. With width 5, row 0
// ends at column 5 and row 1 starts at 4; row 1 ends at -1 and row 2 starts at 0.
void TDitherEngine::ReverseScan() {
  scan_step_ = -scan_step_;
  current_column_ = scan_step_ > 0 ? 0 : width_ - 1;
}

void TDitherEngine::EndRow() { ReverseScan(); }

void TDitherEngine::QuantizeRow(const uint8_t* bgr, uint8_t* indices) {
  // A lookup answers a colour the same way every time it is asked (a fast
  // lookup's cell keeps its first answer), so a pixel equal to the one before
  // it takes the same index without asking again.
  uint32_t last_key = UINT32_MAX;  // no colour has this key
  uint8_t last_index = 0;
  int x = current_column_;
  for (; x >= 0 && x < width_; x += scan_step_) {
    const uint8_t* p = bgr + 3 * static_cast<size_t>(x);
    const uint32_t key = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    // Only the index is remembered, which is enough because no error is diffused here; in the
    // diffusing classes equal neighbours can get different indices.
    if (key != last_key) {
      last_index = lookup_.MatchColor(p[2], p[1], p[0]).Index;
      last_key = key;
    }
    indices[x] = last_index;
  }
  // Brings the member level with the local column, leaving the state QuantizePixel would have left
  // at the row's end.
  current_column_ = x;
  // The qualified name makes this a direct call, not a virtual one.
  TDitherEngine::EndRow();
}

// ---------------------------------------------------------------------------
// DitherErrorRows

DitherErrorRows::DitherErrorRows(int rows, int width, int pad)
    : rows_per_channel_(rows),
      pad_(pad),
      rows_(static_cast<size_t>(3 * rows),
            std::vector<int32_t>(static_cast<size_t>(width) + 2 * static_cast<size_t>(pad), 0)) {}

// Each channel owns a consecutive run of rows: with 3 rows, red has 0 to 2, green 3 to 5, blue 6
// to 8. Rotating exchanges whole vectors, not their entries, so a pointer obtained from At before
// this call afterwards belongs to a different row.
void DitherErrorRows::Rotate() {
  for (int c = 0; c < 3; ++c) {
    const auto first = rows_.begin() + c * rows_per_channel_;
    std::fill(first->begin(), first->end(), 0);
    std::rotate(first, first + 1, first + rows_per_channel_);
  }
}

// ---------------------------------------------------------------------------
// Floyd-Steinberg

TFloydSteinbergDitherer::TFloydSteinbergDitherer(TColorLookup& lookup, int width)
    : TDitherEngine(lookup, width) {
  for (auto& row : errors_) row.assign(static_cast<size_t>(width) + 2, 0);
}

ColorMatch TFloydSteinbergDitherer::QuantizePixel(uint8_t red, uint8_t green, uint8_t blue) {
  const int s = ScanStep();
  const int in[3] = {red, green, blue};
  int v[3];
  for (int c = 0; c < 3; ++c) {
    // position_ + s is the current column's slot in both directions: at the start of a row it is
    // slot 1 going right and slot width going left. It still holds the sum left by the row above.
    const int32_t acc = errors_[c][static_cast<size_t>(position_ + s)] + carry_[c];
    v[c] = Clamp255(in[c] + (acc + 8) / 16);
  }
  const ColorMatch match = MatchClamped(Lookup(), v);
  const int matched[3] = {match.Color.Red, match.Color.Green, match.Color.Blue};
  for (int c = 0; c < 3; ++c) {
    const int32_t e = v[c] - matched[c];
    // The slot behind was read one pixel ago, so it can now take the next row's sum; this is why
    // one error row suffices. An error of 16 followed by zeros puts 48 in the slot behind, then 80
    // in its own and 16 in the one ahead, while carry passes 112 along the row: 256 in all, or 16
    // times 16.
    errors_[c][static_cast<size_t>(position_)] = below_behind_[c] + 3 * e;
    // Must come before below_ is overwritten, as it needs the previous pixel's error.
    below_behind_[c] = below_[c] + 5 * e;
    below_[c] = e;
    carry_[c] = 7 * e;
  }
  position_ += s;
  MoveColumn();
  return match;
}

void TFloydSteinbergDitherer::EndRow() {
  for (int c = 0; c < 3; ++c) {
    // Column sums are written one pixel late, so the last column's is still pending here and must
    // be stored before position_ changes. The share in below_ belongs to a column outside the
    // image and is dropped.
    errors_[c][static_cast<size_t>(position_)] = below_behind_[c];
    carry_[c] = 0;
    below_[c] = 0;
    below_behind_[c] = 0;
  }
  ReverseScan();
  // Tests the step after the reversal; either way position_ lands on the spare slot just before
  // the new row's first column.
  position_ = ScanStep() > 0 ? 0 : Width() + 1;
}

void TFloydSteinbergDitherer::QuantizeRow(const uint8_t* bgr, uint8_t* indices) {
  ForEachPixelOfRow(*this, bgr, indices, [this](uint8_t r, uint8_t g, uint8_t b) {
    return TFloydSteinbergDitherer::QuantizePixel(r, g, b);
  });
  TFloydSteinbergDitherer::EndRow();
}

// ---------------------------------------------------------------------------
// The 5x3 kernels: Stucki, Sierra, Jarvis-Judice-Ninke

T5by3Ditherer::T5by3Ditherer(TColorLookup& lookup, int width, int divisor)
    : TDitherEngine(lookup, width), divisor_(divisor), errors_(3, width, 2) {}

// Shared body of the virtual and the compile-time path. The pending error is read before the
// kernel writes, and the column moves last, because the entry pointers are taken at the column the
// pixel was matched for.
template <class Spread>
ColorMatch T5by3Ditherer::Quantize(uint8_t red, uint8_t green, uint8_t blue, int divisor,
                                   Spread spread) {
  const int column = CurrentColumn();
  int32_t error[3];
  const ColorMatch match =
      DiffusePixel(Lookup(), errors_, column, divisor, red, green, blue, error);
  for (int c = 0; c < 3; ++c) {
    const int32_t e = error[c];
    // A zero error would add nothing, so skipping it saves the kernel call without changing the
    // result.
    if (e == 0) continue;
    spread(errors_.At(c, 0, column), errors_.At(c, 1, column), errors_.At(c, 2, column), e);
  }
  MoveColumn();
  return match;
}

ColorMatch T5by3Ditherer::QuantizePixel(uint8_t red, uint8_t green, uint8_t blue) {
  return Quantize(red, green, blue, divisor_,
                  [this](int32_t* current, int32_t* next, int32_t* after, int32_t e) {
                    SpreadError(current, next, after, e);
                  });
}

// The kernel and divisor of D, known at compile time: the division becomes a
// multiplication and SpreadError a direct call.
template <class D>
ColorMatch T5by3Ditherer::QuantizePixelOf(uint8_t red, uint8_t green, uint8_t blue) {
  // D::kDivisor must equal the divisor given to the constructor, or QuantizeRow and QuantizePixel
  // would give different indices.
  return Quantize(red, green, blue, D::kDivisor,
                  [this](int32_t* current, int32_t* next, int32_t* after, int32_t e) {
                    // The cast is valid only if this object really is a D, so a class may name
                    // only itself as D. The qualified call bypasses virtual dispatch.
                    static_cast<D*>(this)->D::SpreadError(current, next, after, e);
                  });
}

void T5by3Ditherer::EndRow() {
  errors_.Rotate();
  ReverseScan();
}

//      X  8  4
//   2  4  8  4  2
//   1  2  4  2  1    / 42
void TStuckiDitherer::SpreadError(int32_t* current, int32_t* next, int32_t* after, int32_t error) {
  // Multiplying offsets by s mirrors the kernel on right-to-left rows. With s = -1 an error of 10
  // adds 80 to the entry on the left, which alone shifts that pixel by (80 + 21) / 42 = 2. The
  // weights add up to the divisor, so a changed weight needs a changed kDivisor.
  const int s = ScanStep();
  current[s] += 8 * error;
  current[2 * s] += 4 * error;
  next[-2 * s] += 2 * error;
  next[-s] += 4 * error;
  next[0] += 8 * error;
  next[s] += 4 * error;
  next[2 * s] += 2 * error;
  after[-2 * s] += error;
  after[-s] += 2 * error;
  after[0] += 4 * error;
  after[s] += 2 * error;
  after[2 * s] += error;
}

void TStuckiDitherer::QuantizeRow(const uint8_t* bgr, uint8_t* indices) {
  ForEachPixelOfRow(*this, bgr, indices, [this](uint8_t r, uint8_t g, uint8_t b) {
    return QuantizePixelOf<TStuckiDitherer>(r, g, b);
  });
  T5by3Ditherer::EndRow();
}

//      X  5  3
//   2  4  5  4  2
//      2  3  2       / 32
void TSierraDitherer::SpreadError(int32_t* current, int32_t* next, int32_t* after, int32_t error) {
  // Weights per row are 8, 17 and 7, together 32.
  const int s = ScanStep();
  current[s] += 5 * error;
  current[2 * s] += 3 * error;
  next[-2 * s] += 2 * error;
  next[-s] += 4 * error;
  next[0] += 5 * error;
  next[s] += 4 * error;
  next[2 * s] += 2 * error;
  after[-s] += 2 * error;
  after[0] += 3 * error;
  after[s] += 2 * error;
}

void TSierraDitherer::QuantizeRow(const uint8_t* bgr, uint8_t* indices) {
  ForEachPixelOfRow(*this, bgr, indices, [this](uint8_t r, uint8_t g, uint8_t b) {
    return QuantizePixelOf<TSierraDitherer>(r, g, b);
  });
  T5by3Ditherer::EndRow();
}

//      X  7  5
//   3  5  7  5  3
//   1  3  5  3  1    / 48
void TJaJuNiDitherer::SpreadError(int32_t* current, int32_t* next, int32_t* after, int32_t error) {
  // Weights per row are 12, 23 and 13, together 48.
  const int s = ScanStep();
  current[s] += 7 * error;
  current[2 * s] += 5 * error;
  next[-2 * s] += 3 * error;
  next[-s] += 5 * error;
  next[0] += 7 * error;
  next[s] += 5 * error;
  next[2 * s] += 3 * error;
  after[-2 * s] += error;
  after[-s] += 3 * error;
  after[0] += 5 * error;
  after[s] += 3 * error;
  after[2 * s] += error;
}

void TJaJuNiDitherer::QuantizeRow(const uint8_t* bgr, uint8_t* indices) {
  ForEachPixelOfRow(*this, bgr, indices, [this](uint8_t r, uint8_t g, uint8_t b) {
    return QuantizePixelOf<TJaJuNiDitherer>(r, g, b);
  });
  T5by3Ditherer::EndRow();
}

// ---------------------------------------------------------------------------
// Stevenson-Arce
//
//               X     32
//   12    26    30    16
//      12    26    12
//    5    12    12     5    / 200

TSteveArcheDitherer::TSteveArcheDitherer(TColorLookup& lookup, int width)
    : TDitherEngine(lookup, width), errors_(4, width, 3) {}

ColorMatch TSteveArcheDitherer::QuantizePixel(uint8_t red, uint8_t green, uint8_t blue) {
  const int column = CurrentColumn();
  const int s = ScanStep();
  int32_t error[3];
  // 200 is the sum of the weights below. An entry gathers at most 255 * 200 = 51000 in magnitude,
  // far inside int32_t.
  const ColorMatch match = DiffusePixel(Lookup(), errors_, column, 200, red, green, blue, error);
  for (int c = 0; c < 3; ++c) {
    const int32_t e = error[c];
    if (e == 0) continue;
    int32_t* row0 = errors_.At(c, 0, column);
    int32_t* row1 = errors_.At(c, 1, column);
    int32_t* row2 = errors_.At(c, 2, column);
    int32_t* row3 = errors_.At(c, 3, column);
    // The next pixel in the row gets nothing from this one; the first share lands two columns on.
    // Offsets of 3 are what the pad of 3 in the constructor is for.
    row0[2 * s] += 32 * e;
    row1[-3 * s] += 12 * e;
    row1[-s] += 26 * e;
    row1[s] += 30 * e;
    row1[3 * s] += 16 * e;
    row2[-2 * s] += 12 * e;
    row2[0] += 26 * e;
    row2[2 * s] += 12 * e;
    row3[-3 * s] += 5 * e;
    row3[-s] += 12 * e;
    row3[s] += 12 * e;
    row3[3 * s] += 5 * e;
  }
  MoveColumn();
  return match;
}

void TSteveArcheDitherer::EndRow() {
  // Without the rotation the next row would read the error already used by this one.
  errors_.Rotate();
  ReverseScan();
}

void TSteveArcheDitherer::QuantizeRow(const uint8_t* bgr, uint8_t* indices) {
  ForEachPixelOfRow(*this, bgr, indices, [this](uint8_t r, uint8_t g, uint8_t b) {
    return TSteveArcheDitherer::QuantizePixel(r, g, b);
  });
  TSteveArcheDitherer::EndRow();
}

// ---------------------------------------------------------------------------
// Burkes
//
//         X  8  4
//   2  4  8  4  2    / 32

void TBurkesDitherer::SpreadError(int32_t* current, int32_t* next, int32_t* /*after*/,
                                  int32_t error) {
  // Weights per row are 12 and 20, together 32.
  const int s = ScanStep();
  current[s] += 8 * error;
  current[2 * s] += 4 * error;
  next[-2 * s] += 2 * error;
  next[-s] += 4 * error;
  next[0] += 8 * error;
  next[s] += 4 * error;
  next[2 * s] += 2 * error;
}

void TBurkesDitherer::QuantizeRow(const uint8_t* bgr, uint8_t* indices) {
  ForEachPixelOfRow(*this, bgr, indices, [this](uint8_t r, uint8_t g, uint8_t b) {
    return QuantizePixelOf<TBurkesDitherer>(r, g, b);
  });
  T5by3Ditherer::EndRow();
}

// ---------------------------------------------------------------------------

std::unique_ptr<TDitherEngine> CreateDitherer(DitherMethod method, TColorLookup& lookup,
                                              int width) {
  switch (method) {
    case DitherMethod::Nearest:
      return std::make_unique<TDitherEngine>(lookup, width);
    case DitherMethod::FloydSteinberg:
      return std::make_unique<TFloydSteinbergDitherer>(lookup, width);
    case DitherMethod::Stucki:
      return std::make_unique<TStuckiDitherer>(lookup, width);
    case DitherMethod::Sierra:
      return std::make_unique<TSierraDitherer>(lookup, width);
    case DitherMethod::JarvisJudiceNinke:
      return std::make_unique<TJaJuNiDitherer>(lookup, width);
    case DitherMethod::StevensonArce:
      return std::make_unique<TSteveArcheDitherer>(lookup, width);
    case DitherMethod::Burkes:
      return std::make_unique<TBurkesDitherer>(lookup, width);
  }
  // Reached when an integer outside the enumerators was cast to DitherMethod.
  throw GIFException("Unsupported dither method " + std::to_string(static_cast<int>(method)));
}

}  // namespace glim
