#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/color.h"

namespace glim {

class TDIBReader;

// One node of the colour octree. A node is a leaf when it was created at the
// leaf level or has been folded; only leaves count pixels.
struct TOctreeNode {
  bool Leaf = false;
  uint32_t Pixels = 0;
  // 64-bit so that a leaf holding more than 2^31 / 255 pixels (a 5K screen of
  // one colour) cannot overflow.
  uint64_t SumRed = 0;
  uint64_t SumGreen = 0;
  uint64_t SumBlue = 0;
  TOctreeNode* NextReducible = nullptr;
  std::array<TOctreeNode*, 8> Children{};
};

// Octree colour quantizer: files every pixel colour into a tree by the bits
// of its red, green and blue values and, whenever the tree holds more leaves
// than ColorLimit, folds the most recently created inner node of the deepest
// level that still has one into a single averaging leaf. Each leaf left at the
// end is one palette colour.
//
// One quantizer serves one palette: construct, ScanImage (or InsertColor),
// ReadPalette.
class TColorQuantizer {
 public:
  static constexpr int kMaxColorLimit = 256;  // a GIF colour table
  static constexpr int kMaxTreeDepth = 8;     // one level per bit of a channel

  // Throws GIFException unless 1 <= color_limit <= 256 and 1 <= tree_depth <= 8.
  TColorQuantizer(int color_limit, int tree_depth);
  ~TColorQuantizer();
  TColorQuantizer(const TColorQuantizer&) = delete;
  TColorQuantizer& operator=(const TColorQuantizer&) = delete;

  // Files every pixel of the source, rows from the top, each row left to
  // right, folding after each pixel until the limit holds again.
  void ScanImage(const TDIBReader& reader);

  // Files one colour and folds until the limit holds again.
  void AddColor(uint8_t red, uint8_t green, uint8_t blue);

  // The leaf colours, depth first with child slots in index order: ascending
  // order of the interleaved bits of their path. At most ColorLimit entries.
  std::vector<RgbColor> ReadPalette() const;

  int LeafTotal() const { return leaf_total_; }
  int ColorLimit() const { return color_limit_; }

 private:
  // Files one pixel and returns the leaf it reached.
  TOctreeNode* InsertColor(uint8_t red, uint8_t green, uint8_t blue);
  // Folds one node; false when there is none left to fold.
  bool FoldNode();
  // Folds until LeafTotal <= ColorLimit; true when anything was folded, which
  // may have freed any leaf found before.
  bool FoldToLimit();
  TOctreeNode* NewNode(int level);
  void FreeNode(TOctreeNode* node);
  void AddRun(TOctreeNode* leaf, uint8_t red, uint8_t green, uint8_t blue, uint32_t count);

  TOctreeNode* root_ = nullptr;
  int leaf_total_ = 0;
  std::array<TOctreeNode*, kMaxTreeDepth> reducible_lists_{};
  int color_limit_;
  int tree_depth_;

  // Nodes come from chunks that live as long as the quantizer; freed nodes go
  // to a free list, so a busy scan of a noisy image does not call the heap
  // for every new colour.
  std::vector<std::unique_ptr<TOctreeNode[]>> chunks_;
  size_t chunk_used_ = 0;
  TOctreeNode* free_list_ = nullptr;  // linked through NextReducible

  // Leaves found for recent colours, valid while no fold has happened since:
  // new nodes never change the path of a colour already filed, only a fold
  // does. A screen repeats its few colours, so most pixels skip the descent.
  struct LeafCacheEntry {
    uint32_t Key = 0;         // colour + 1, so 0 is never a colour
    uint32_t Generation = 0;  // folds_ when stored
    TOctreeNode* Leaf = nullptr;
  };
  static constexpr int kLeafCacheBits = 12;  // 4096 entries, 64 KiB
  std::vector<LeafCacheEntry> leaf_cache_;
  uint32_t folds_ = 0;
};

}  // namespace glim
