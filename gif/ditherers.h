#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/enums.h"
#include "gif/color_lookup.h"

namespace glim {

// Maps the pixels of an image to palette indices row by row, in serpentine
// order: row 0 left to right, row 1 right to left, and so on. Used as it is
// for Nearest (no error diffusion); the error-diffusion ditherers derive
// from it.
//
// Per row: while CurrentColumn() lies within 0 to width - 1, store
// QuantizePixel's index at the column it was at before the call; then EndRow.
// QuantizeRow does exactly that for a whole row.
class TDitherEngine {
 public:
  // The lookup is not owned and must outlive the ditherer. Throws
  // GIFException when width is not positive.
  TDitherEngine(TColorLookup& lookup, int width);
  virtual ~TDitherEngine() = default;
  TDitherEngine(const TDitherEngine&) = delete;
  TDitherEngine& operator=(const TDitherEngine&) = delete;

  // The index (and matched colour) for the pixel at CurrentColumn of the
  // current row; then moves CurrentColumn by ScanStep.
  virtual ColorMatch QuantizePixel(uint8_t red, uint8_t green, uint8_t blue);
  // Reverses the scan: ScanStep changes sign, CurrentColumn goes to the new
  // row's first column.
  virtual void EndRow();

  // Maps one row of width pixels (blue, green, red) into width index bytes,
  // in this ditherer's order, then calls EndRow. Every class that overrides
  // QuantizePixel overrides this too, with the same result as the loop above.
  virtual void QuantizeRow(const uint8_t* bgr, uint8_t* indices);

  int Width() const { return width_; }
  int ScanStep() const { return scan_step_; }
  int CurrentColumn() const { return current_column_; }

 protected:
  TColorLookup& Lookup() { return lookup_; }
  void MoveColumn() { current_column_ += scan_step_; }
  void ReverseScan();

 private:
  TColorLookup& lookup_;
  int width_;
  int scan_step_ = 1;
  int current_column_ = 0;
};

// Error rows of the buffered ditherers: for each of red, green and blue,
// `rows` rows of width + 2 * pad signed entries; column c lives at entry
// c + pad, and the spare entries at both ends take the contributions that
// fall just outside the image (never read). Row 0 is the current row.
class DitherErrorRows {
 public:
  DitherErrorRows(int rows, int width, int pad);
  // Entry of column `column` in row `row` of channel `channel` (0 red, 1 green, 2 blue).
  int32_t* At(int channel, int row, int column) {
    return rows_[static_cast<size_t>(channel * rows_per_channel_ + row)].data() + column + pad_;
  }
  // Clears the current rows and moves every row one up; the cleared row
  // becomes the farthest.
  void Rotate();

 private:
  int rows_per_channel_;
  int pad_;
  std::vector<std::vector<int32_t>> rows_;
};

// Floyd-Steinberg, divisor 16: 7 ahead; 3, 5, 1 below (behind, under, ahead).
// One error row per channel plus three running terms per channel: carry
// (7 x the previous pixel's error), below (that error) and below-behind (the
// pending sum for the column behind the current one in the next row).
class TFloydSteinbergDitherer final : public TDitherEngine {
 public:
  TFloydSteinbergDitherer(TColorLookup& lookup, int width);
  ColorMatch QuantizePixel(uint8_t red, uint8_t green, uint8_t blue) override;
  void EndRow() override;
  void QuantizeRow(const uint8_t* bgr, uint8_t* indices) override;

 private:
  // Slot k + 1 holds column k; slots 0 and width + 1 are spare.
  std::array<std::vector<int32_t>, 3> errors_;
  std::array<int32_t, 3> carry_{};
  std::array<int32_t, 3> below_{};
  std::array<int32_t, 3> below_behind_{};
  // One slot behind the current column in scan direction.
  int position_ = 0;
};

// Base of the kernels that reach two columns to each side and up to two rows
// down.
class T5by3Ditherer : public TDitherEngine {
 public:
  ColorMatch QuantizePixel(uint8_t red, uint8_t green, uint8_t blue) override;
  void EndRow() override;

 protected:
  // Bias is divisor div 2.
  T5by3Ditherer(TColorLookup& lookup, int width, int divisor);
  // Adds the kernel's multiples of one channel's non-zero error; the three
  // pointers are the current column's entries of the current row, the next
  // row and the row after. Offsets count in scan direction (ScanStep).
  virtual void SpreadError(int32_t* current, int32_t* next, int32_t* after, int32_t error) = 0;

  // QuantizePixel with the kernel of D called directly, for D's row loop.
  template <class D>
  ColorMatch QuantizePixelOf(uint8_t red, uint8_t green, uint8_t blue);

 private:
  template <class Spread>
  ColorMatch Quantize(uint8_t red, uint8_t green, uint8_t blue, int divisor, Spread spread);

  int divisor_;
  DitherErrorRows errors_;
};

// Stucki, divisor 42.
class TStuckiDitherer final : public T5by3Ditherer {
 public:
  static constexpr int kDivisor = 42;
  TStuckiDitherer(TColorLookup& lookup, int width) : T5by3Ditherer(lookup, width, kDivisor) {}
  void QuantizeRow(const uint8_t* bgr, uint8_t* indices) override;
  void SpreadError(int32_t* current, int32_t* next, int32_t* after, int32_t error) override;
};

// Sierra, divisor 32.
class TSierraDitherer final : public T5by3Ditherer {
 public:
  static constexpr int kDivisor = 32;
  TSierraDitherer(TColorLookup& lookup, int width) : T5by3Ditherer(lookup, width, kDivisor) {}
  void QuantizeRow(const uint8_t* bgr, uint8_t* indices) override;
  void SpreadError(int32_t* current, int32_t* next, int32_t* after, int32_t error) override;
};

// Jarvis, Judice and Ninke, divisor 48.
class TJaJuNiDitherer final : public T5by3Ditherer {
 public:
  static constexpr int kDivisor = 48;
  TJaJuNiDitherer(TColorLookup& lookup, int width) : T5by3Ditherer(lookup, width, kDivisor) {}
  void QuantizeRow(const uint8_t* bgr, uint8_t* indices) override;
  void SpreadError(int32_t* current, int32_t* next, int32_t* after, int32_t error) override;
};

// Stevenson and Arce, divisor 200: three columns to each side, three rows down.
class TSteveArcheDitherer final : public TDitherEngine {
 public:
  TSteveArcheDitherer(TColorLookup& lookup, int width);
  ColorMatch QuantizePixel(uint8_t red, uint8_t green, uint8_t blue) override;
  void EndRow() override;
  void QuantizeRow(const uint8_t* bgr, uint8_t* indices) override;

 private:
  DitherErrorRows errors_;
};

// Burkes, divisor 32: two columns to each side, one row down (the 5x3
// base's third row stays empty).
class TBurkesDitherer final : public T5by3Ditherer {
 public:
  static constexpr int kDivisor = 32;
  TBurkesDitherer(TColorLookup& lookup, int width) : T5by3Ditherer(lookup, width, kDivisor) {}
  void QuantizeRow(const uint8_t* bgr, uint8_t* indices) override;
  void SpreadError(int32_t* current, int32_t* next, int32_t* after, int32_t error) override;
};

// The ditherer of a dither method over `lookup` for rows of `width` pixels.
// Throws GIFException for a code outside the DitherMethod values.
std::unique_ptr<TDitherEngine> CreateDitherer(DitherMethod method, TColorLookup& lookup, int width);

}  // namespace glim
