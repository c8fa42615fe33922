/*
 * Reduces the colours of an image to a limited number with an octree. A colour descends one child
 * per level, creating nodes where needed, until it reaches a leaf that adds up its channels; when
 * there are too many leaves, the deepest inner nodes are folded into leaves. A fold frees the
 * children of the folded node, so a leaf pointer held by the scan or its cache is good only until
 * the next fold. ReadPalette turns the sums into averages at the end.
 */
#include "gif/color_quantizer.h"

#include <algorithm>
#include <string>

#include "gif/color_dib.h"
#include "gif/gif_exception.h"

namespace glim {

namespace {

constexpr size_t kNodesPerChunk = 512;

// Takes one bit of each channel, the highest at level 0, with red as the top bit of the index. Red
// 128, green 0, blue 255 gives child 5 at level 0 and child 1 at level 1. Level never exceeds 7,
// because a node at the tree depth, at most 8, is a leaf and has no descent.
int ChildIndex(uint8_t red, uint8_t green, uint8_t blue, int level) {
  const int shift = 7 - level;
  return (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) | ((blue >> shift) & 1);
}

void CollectLeaves(const TOctreeNode* node, std::vector<RgbColor>& out) {
  if (node->Leaf) {
    if (node->Pixels == 0) {
      out.push_back(RgbColor{0, 0, 0});
    } else {
      // The averages round down: red values 10 and 13 in one leaf give 23 / 2 = 11.
      out.push_back(RgbColor{static_cast<uint8_t>(node->SumRed / node->Pixels),
                             static_cast<uint8_t>(node->SumGreen / node->Pixels),
                             static_cast<uint8_t>(node->SumBlue / node->Pixels)});
    }
    return;
  }
  for (const TOctreeNode* child : node->Children) {
    if (child != nullptr) CollectLeaves(child, out);
  }
}

}  // namespace

TColorQuantizer::TColorQuantizer(int color_limit, int tree_depth)
    : color_limit_(color_limit), tree_depth_(tree_depth) {
  if (color_limit < 1 || color_limit > kMaxColorLimit || tree_depth < 1 ||
      tree_depth > kMaxTreeDepth) {
    throw GIFException("Invalid octree limits: " + std::to_string(color_limit) +
                       " colours, depth " + std::to_string(tree_depth));
  }
}

TColorQuantizer::~TColorQuantizer() = default;

TOctreeNode* TColorQuantizer::NewNode(int level) {
  TOctreeNode* node;
  if (free_list_ != nullptr) {
    node = free_list_;
    // The link must be read before the node is reset below, or the rest of the free list would be
    // lost.
    free_list_ = node->NextReducible;
  } else {
    if (chunks_.empty() || chunk_used_ == kNodesPerChunk) {
      // Growing chunks_ moves only the owning pointers, so node addresses held in the tree and the
      // lists stay valid.
      chunks_.push_back(std::make_unique<TOctreeNode[]>(kNodesPerChunk));
      chunk_used_ = 0;
    }
    node = &chunks_.back()[chunk_used_++];
  }
  *node = TOctreeNode{};
  if (level == tree_depth_) {
    node->Leaf = true;
    ++leaf_total_;
  } else {
    node->NextReducible = reducible_lists_[level];
    reducible_lists_[level] = node;
  }
  return node;
}

void TColorQuantizer::FreeNode(TOctreeNode* node) {
  node->NextReducible = free_list_;
  free_list_ = node;
}

TOctreeNode* TColorQuantizer::InsertColor(uint8_t red, uint8_t green, uint8_t blue) {
  TOctreeNode** slot = &root_;
  for (int level = 0;; ++level) {
    if (*slot == nullptr) *slot = NewNode(level);
    TOctreeNode* node = *slot;
    // The leaf may lie above the tree depth when an earlier fold made it; colours below it then
    // share its average.
    if (node->Leaf) {
      AddRun(node, red, green, blue, 1);
      return node;
    }
    slot = &node->Children[ChildIndex(red, green, blue, level)];
  }
}

void TColorQuantizer::AddRun(TOctreeNode* leaf, uint8_t red, uint8_t green, uint8_t blue,
                             uint32_t count) {
  leaf->Pixels += count;
  leaf->SumRed += uint64_t{red} * count;
  leaf->SumGreen += uint64_t{green} * count;
  leaf->SumBlue += uint64_t{blue} * count;
}

// Finding nothing to fold cannot happen while LeafTotal exceeds a ColorLimit
// of at least 1 (more than one leaf means the root is still an unfolded inner
// node); should it ever, FoldToLimit stops rather than spin.
bool TColorQuantizer::FoldNode() {
  // Children of a node at the deepest level with a list entry are all leaves, since an inner child
  // would be listed one level further down. Their sums can therefore be added without recursion.
  int level = tree_depth_ - 1;
  while (level > 0 && reducible_lists_[level] == nullptr) --level;
  TOctreeNode* node = reducible_lists_[level];
  if (node == nullptr) return false;
  reducible_lists_[level] = node->NextReducible;
  node->NextReducible = nullptr;

  uint64_t red = 0, green = 0, blue = 0;
  uint32_t pixels = 0;
  int children = 0;
  for (TOctreeNode*& child : node->Children) {
    if (child == nullptr) continue;
    red += child->SumRed;
    green += child->SumGreen;
    blue += child->SumBlue;
    pixels += child->Pixels;
    FreeNode(child);
    child = nullptr;
    ++children;
  }
  node->Leaf = true;
  node->SumRed = red;
  node->SumGreen = green;
  node->SumBlue = blue;
  node->Pixels += pixels;
  // The children go and one leaf takes their place: three children lower the total by 2, a single
  // child by 0, so FoldToLimit may need several folds to lose one leaf.
  leaf_total_ -= children - 1;
  if (++folds_ == 0) {
    // The generation wrapped: forget every cached leaf rather than trust one
    // stored 2^32 folds ago.
    std::fill(leaf_cache_.begin(), leaf_cache_.end(), LeafCacheEntry{});
  }
  return true;
}

bool TColorQuantizer::FoldToLimit() {
  bool folded = false;
  while (leaf_total_ > color_limit_ && FoldNode()) folded = true;
  return folded;
}

void TColorQuantizer::AddColor(uint8_t red, uint8_t green, uint8_t blue) {
  InsertColor(red, green, blue);
  FoldToLimit();
}

void TColorQuantizer::ScanImage(const TDIBReader& reader) {
  if (leaf_cache_.empty()) leaf_cache_.resize(size_t{1} << kLeafCacheBits);
  // A run of one colour is counted and added to its leaf at once.
  TOctreeNode* last_leaf = nullptr;
  uint32_t last_key = 0;
  uint32_t run = 0;
  const int width = reader.Width();
  const int height = reader.Height();
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = reader.RowPointer(y);
    for (int x = 0; x < width; ++x, p += 3) {
      const uint32_t key = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
      if (last_leaf != nullptr && key == last_key) {
        // The run counts repeats only; the first pixel was added when its leaf was found.
        ++run;
        continue;
      }
      // The pending run must reach its leaf before last_leaf changes and before a fold can free
      // that leaf.
      if (run != 0) {
        AddRun(last_leaf, static_cast<uint8_t>(last_key >> 16), static_cast<uint8_t>(last_key >> 8),
               static_cast<uint8_t>(last_key), run);
        run = 0;
      }
      // The product wraps at 32 bits and its top 12 bits pick the entry. Different colours can
      // share an entry, so the key is compared as well, and a newcomer overwrites the old one.
      LeafCacheEntry& cached = leaf_cache_[(key * 2654435761u) >> (32 - kLeafCacheBits)];
      if (cached.Key == key + 1 && cached.Generation == folds_) {
        last_leaf = cached.Leaf;
        // A cache hit adds no leaf, so there is no limit to check.
        AddRun(last_leaf, p[2], p[1], p[0], 1);
      } else {
        last_leaf = InsertColor(p[2], p[1], p[0]);
        if (FoldToLimit()) {
          last_leaf = nullptr;  // the fold may have freed it
        } else {
          cached = LeafCacheEntry{key + 1, folds_, last_leaf};
        }
      }
      last_key = key;
    }
  }
  // A run left at the end of the image is still to be added. Last_leaf is not null here, because a
  // fold clears it only while run is 0.
  if (run != 0) {
    AddRun(last_leaf, static_cast<uint8_t>(last_key >> 16), static_cast<uint8_t>(last_key >> 8),
           static_cast<uint8_t>(last_key), run);
  }
}

std::vector<RgbColor> TColorQuantizer::ReadPalette() const {
  std::vector<RgbColor> colors;
  colors.reserve(static_cast<size_t>(leaf_total_));
  if (root_ != nullptr) CollectLeaves(root_, colors);
  return colors;
}

}  // namespace glim
