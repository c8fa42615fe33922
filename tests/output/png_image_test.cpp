/*
 * Checks what TPNGImage does with its chunk list as a whole when it saves. Assign attaches a
 * bitmap, a test then changes the list or the settings, and SaveToStream completes the list and
 * writes it. TypesOf reads the list afterwards and WrittenTypes the file, since the two can
 * differ. The other tests cover copying from another image, the interlace flag and the set of row
 * filters.
 */
#include "output/png_image.h"

#include <gtest/gtest.h>

#include "tests/output/png_test_support.h"

namespace glim {
namespace {

using namespace testing_writers;

std::vector<std::string> TypesOf(const TChunkList& list) {
  std::vector<std::string> types;
  for (int i = 0; i < list.Count(); ++i) types.push_back(list.Item(i).TypeText());
  return types;
}

std::vector<std::string> WrittenTypes(const ByteBuffer& file) {
  bool ok = false;
  std::vector<std::string> types;
  for (const auto& c : SplitPng(file, &ok)) types.push_back(c.type);
  EXPECT_TRUE(ok);
  return types;
}

using Types = std::vector<std::string>;

TEST(PngImage, StartsWithHeaderDataAndEnd) {
  TPNGImage png;
  EXPECT_EQ(TypesOf(png.Chunks()), (Types{"IHDR", "IDAT", "IEND"}));
  EXPECT_FALSE(png.Interlaced());
  EXPECT_EQ(png.RowFilters(), kDefaultPngRowFilters);
  // Bitmap() can be called before Assign and then gives an empty bitmap.
  EXPECT_TRUE(png.Bitmap().Empty());
  EXPECT_TRUE(png.Bitmap().Palette().empty());
}

TEST(PngImage, NoneIsAddedBackToTheFilterSet) {
  TPNGImage png;
  png.SetRowFilters(PngFilterBit(kPngFilterPaeth));
  EXPECT_EQ(png.RowFilters(), PngFilterBit(kPngFilterPaeth) | PngFilterBit(kPngFilterNone));
}

struct ListCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*prepare)(TChunkList&);
  int bits;
  Types listed;   // the list after SaveToStream
  Types written;  // the chunks in the file
};

// In HeaderNotFirst the move leaves IDAT IEND IHDR. Saving looks only at the first place, finds no
// header there and inserts a new one, while the moved IHDR stays at the end, which makes four
// chunks.
const ListCase kListCases[] = {
    {"Fresh", [](TChunkList&) {}, 24, {"IHDR", "IDAT", "IEND"}, {"IHDR", "IDAT", "IEND"}},
    {"EmptyList",
     [](TChunkList& l) { l.Clear(); },
     24,
     {"IHDR", "IDAT", "IEND"},
     {"IHDR", "IDAT", "IEND"}},
    {"HeaderNotFirst",
     [](TChunkList& l) { l.Move(0, 2); },
     24,
     {"IHDR", "IDAT", "IEND", "IHDR"},
     {"IHDR", "IDAT", "IEND", "IHDR"}},
    {"PaletteImageGetsPlteAt1",
     [](TChunkList&) {},
     8,
     {"IHDR", "PLTE", "IDAT", "IEND"},
     {"IHDR", "PLTE", "IDAT", "IEND"}},
    {"TransparencyRemoved",
     [](TChunkList& l) {
       // Two are added to show that saving removes them all and not just the first.
       l.AddNew(ChunkClass::TRNS);
       l.AddNew(ChunkClass::TRNS);
     },
     24,
     {"IHDR", "IDAT", "IEND"},
     {"IHDR", "IDAT", "IEND"}},
    {"MissingDataAt1",
     [](TChunkList& l) { l.Remove(l.Item(1)); },
     24,
     {"IHDR", "IDAT", "IEND"},
     {"IHDR", "IDAT", "IEND"}},
    {"MissingEndAppended",
     [](TChunkList& l) { l.Remove(l.Item(2)); },
     24,
     {"IHDR", "IDAT", "IEND"},
     {"IHDR", "IDAT", "IEND"}},
    {"LowerCaseFourthLetterSkipped",
     [](TChunkList& l) {
       static_cast<TChunkTEXT&>(l.AddNew(ChunkClass::TEXT)).Set("Title", "shot");
       static_cast<TChunkGAMA&>(l.AddNew(ChunkClass::GAMA)).SetGamma(45455);
       // A Base chunk starts without a type code, so SetType has to follow. The last two cases
       // differ only in the fourth letter: lower case stays in the list but is left out of the
       // file.
       l.AddNew(ChunkClass::Base).SetType({'a', 'b', 'c', 'd'});
       l.AddNew(ChunkClass::Base).SetType({'a', 'b', 'c', 'D'});
     },
     24,
     {"IHDR", "IDAT", "IEND", "tEXt", "gAMA", "abcd", "abcD"},
     {"IHDR", "IDAT", "IEND", "gAMA", "abcD"}},
};

class PngImageListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(PngImageListTest, SaveToStreamCompletesTheList) {
  const ListCase& c = GetParam();
  CaptureBitmap image;
  image.Reset(3, 2, c.bits);
  if (c.bits <= 8) image.SetPalette({kBlack, kWhite});
  TPNGImage png;
  png.Assign(image);
  // The change comes after Assign, so SaveToStream meets the list just as the case left it.
  c.prepare(png.Chunks());
  ByteBuffer out;
  png.SaveToStream(out);
  EXPECT_EQ(TypesOf(png.Chunks()), c.listed);
  EXPECT_EQ(WrittenTypes(out), c.written);
}

INSTANTIATE_TEST_SUITE_P(Lists, PngImageListTest, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngImage, AssignFromAnotherImageCopiesItsChunks) {
  const CaptureBitmap image = MakeF();
  TPNGImage a;
  a.Assign(image);
  static_cast<TChunkGAMA&>(a.Chunks().AddNew(ChunkClass::GAMA)).SetGamma(100000);
  a.SetRowFilters(PngFilterBit(kPngFilterSub));
  TPNGImage b;
  b.Assign(a);
  // Only the address of the bitmap is taken over, so it must outlive both images. The chunks are
  // copies that belong to the new list.
  EXPECT_EQ(&b.Bitmap(), &image) << "the bitmap is shared";
  EXPECT_EQ(TypesOf(b.Chunks()), (Types{"IHDR", "IDAT", "IEND", "gAMA"}));
  EXPECT_EQ(b.Chunks().Item(3).Class(), ChunkClass::GAMA);
  EXPECT_EQ(static_cast<TChunkGAMA&>(b.Chunks().Item(3)).Gamma(), 100000u);
  EXPECT_EQ(b.Chunks().Item(3).Owner(), &b.Chunks());
  EXPECT_EQ(b.RowFilters(), a.RowFilters());
  ByteBuffer from_a, from_b;
  a.SaveToStream(from_a);
  b.SaveToStream(from_b);
  EXPECT_EQ(from_a, from_b);
}

TEST(PngImage, TheInterlaceFlagIsSwitchedOffByEncoding) {
  const CaptureBitmap image = MakeF();
  TPNGImage png;
  png.Assign(image);
  png.SetInterlaced(true);
  ByteBuffer out;
  png.SaveToStream(out);
  EXPECT_FALSE(png.Interlaced());
  ByteBuffer again;
  png.SaveToStream(again);
  // The file starts with an 8-byte signature, then 8 bytes of length and type. The interlace
  // method is the last of IHDR's 13 data bytes, index 12, so it sits at offset 28. The second file
  // is read because the first save is what clears the flag.
  EXPECT_EQ(again[8 + 8 + 12], 0) << "interlace method";
}

TEST(PngImage, AFilterSetWithUpMayChooseUp) {
  // Two rows of noise, the second equal to the first: Up zeroes it.
  CaptureBitmap image = MakeNoise(20, 2, 9);
  for (int x = 0; x < 20; ++x) image.SetPixel(x, 1, image.PixelAt(x, 0));
  TPNGImage png;
  png.Assign(image);
  png.SetRowFilters(0x1F);
  ByteBuffer out;
  png.SaveToStream(out);
  bool ok = false;
  const auto chunks = SplitPng(out, &ok);
  ASSERT_TRUE(ok);
  const ByteBuffer raw = Inflate(chunks[1].data.data(), chunks[1].data.size(), &ok);
  ASSERT_TRUE(ok);
  // A row is one type byte and 20 * 3 = 60 bytes of RGB, so offset 61 holds the type of the second
  // row.
  EXPECT_EQ(raw[61], kPngFilterUp);
}

}  // namespace
}  // namespace glim
