/*
 * Checks the PNG chunk classes one at a time: the registry that ties four-letter type codes to
 * classes, the ordered list that owns the chunks, and the bytes the chunks write. A TPNGImage
 * supplies the list, and a fresh one already holds IHDR, IDAT and IEND, which the tests reach by
 * index. IHDR, PLTE and IDAT take their content from the assigned bitmap, so Assign comes before
 * they are saved. Expected output is spelled out as bytes, or checked by inflating it and
 * comparing sizes.
 */
#include "output/png_chunks.h"

#include <gtest/gtest.h>

#include "output/png_image.h"
#include "tests/output/png_test_support.h"

namespace glim {
namespace {

using namespace testing_writers;

// The parameter is an array of exactly five chars, four letters and the terminator, so a code of
// another length does not compile.
ChunkType T(const char (&code)[5]) { return {code[0], code[1], code[2], code[3]}; }

// --- Errors -----------------------------------------------------------------------

TEST(PngChunks, ExceptionTextsAreTheOriginals) {
  // The texts are compared literally, odd spellings included, so correcting a word on one side
  // only makes the test fail.
  EXPECT_STREQ(EPNGImageException(kPngIndexOutOfRange).what(),
               "Portable Network Graphics format handler error\r\n\r\n"
               "The chunk index especified is out of the range.");
  EXPECT_STREQ(EPNGImageException(kPngChunkNotInList).what(),
               "Portable Network Graphics format handler error\r\n\r\n"
               "The especified chunk is not inside the chunk list containing the method being "
               "used. The funcion could not be completed.");
}

TEST(PngChunks, CompressionErrorsSayWhatFailed) {
  const EZCompressionError e("cannot allocate a compressor for level 5 (out of memory)");
  EXPECT_STREQ(e.what(),
               "compressing the image data failed: cannot allocate a compressor for level 5 "
               "(out of memory)");
}

// --- Registry -----------------------------------------------------------------------

TEST(PngChunks, RegistryOrderAndTimeBoundToTheTransparencyClass) {
  // Two codes share the TRNS class, so the order of the entries matters: the search by class stops
  // at tRNS, entry 6, before it reaches tIME, entry 7. A code that is not registered falls back to
  // Base, and Base itself maps to an all-zero type.
  const auto& classes = TChunkClasses::Instance();
  const ChunkType want[8] = {T("IEND"), T("IHDR"), T("gAMA"), T("IDAT"),
                             T("PLTE"), T("tEXt"), T("tRNS"), T("tIME")};
  ASSERT_EQ(classes.Count(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(classes.At(i).type, want[i]) << "entry " << i;
  EXPECT_EQ(classes.ClassOf(T("tIME")), ChunkClass::TRNS);
  EXPECT_EQ(classes.TypeOf(ChunkClass::TRNS), T("tRNS")) << "the first registration wins";
  EXPECT_EQ(classes.ClassOf(T("zTXt")), ChunkClass::Base);
  EXPECT_EQ(classes.TypeOf(ChunkClass::Base), ChunkType{});
}

TEST(PngChunks, EachClassIsBoundToItsTypeCode) {
  TPNGImage png;
  TChunkList& list = png.Chunks();
  const std::pair<ChunkClass, const char*> cases[] = {
      {ChunkClass::IHDR, "IHDR"}, {ChunkClass::PLTE, "PLTE"}, {ChunkClass::IDAT, "IDAT"},
      {ChunkClass::IEND, "IEND"}, {ChunkClass::GAMA, "gAMA"}, {ChunkClass::TEXT, "tEXt"},
      {ChunkClass::TRNS, "tRNS"}};
  for (const auto& [cls, code] : cases) {
    TChunk& chunk = list.AddNew(cls);
    EXPECT_EQ(chunk.TypeText(), code);
    EXPECT_EQ(chunk.Class(), cls);
    EXPECT_EQ(chunk.Owner(), &list);
  }
}

// --- Chunk list ---------------------------------------------------------------------

TEST(PngChunks, ItemOutsideTheListRaises) {
  TPNGImage png;
  TChunkList& list = png.Chunks();
  ASSERT_EQ(list.Count(), 3);
  // The fresh list has three chunks, so 3 is the first index past the end. The index is signed,
  // which is why -1 has to be refused as well.
  for (int index : {-1, 3, 100}) {
    try {
      list.Item(index);
      ADD_FAILURE() << "index " << index << " did not raise";
    } catch (const EPNGImageException& e) {
      EXPECT_NE(std::string(e.what()).find(kPngIndexOutOfRange), std::string::npos);
    }
  }
  EXPECT_THROW(list.Move(0, 3), EPNGImageException);
}

TEST(PngChunks, MoveIndexOfAndRemove) {
  TPNGImage png;
  TChunkList& list = png.Chunks();  // IHDR IDAT IEND
  EXPECT_EQ(list.IndexOfClass(ChunkClass::IDAT), 1);
  EXPECT_EQ(list.IndexOfClass(ChunkClass::PLTE), -1);
  // Move takes the chunk out and inserts it again, and those in between shift by one. Swapping the
  // two places would leave IHDR at index 2, not IDAT.
  list.Move(2, 0);  // IEND IHDR IDAT
  EXPECT_EQ(list.Item(0).TypeText(), "IEND");
  EXPECT_EQ(list.Item(2).TypeText(), "IDAT");
  list.Move(0, 2);  // IHDR IDAT IEND
  EXPECT_EQ(list.Item(0).TypeText(), "IHDR");
  EXPECT_EQ(list.Item(2).TypeText(), "IEND");
  list.Remove(list.Item(1));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOfClass(ChunkClass::IDAT), -1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// Both lists hold an IHDR, so Remove must look for this very object and not for a chunk of the
// same type.
TEST(PngChunks, RemovingAnotherListsChunkRaises) {
  TPNGImage a, b;
  try {
    a.Chunks().Remove(b.Chunks().Item(0));
    ADD_FAILURE() << "no error";
  } catch (const EPNGImageException& e) {
    EXPECT_NE(std::string(e.what()).find(kPngChunkNotInList), std::string::npos);
  }
  EXPECT_EQ(b.Chunks().Count(), 3) << "the other list keeps its chunk";
}

TEST(PngChunks, AddTakesTheChunkOver) {
  TPNGImage png;
  auto chunk = std::make_unique<TChunk>(nullptr);
  chunk->SetType(T("abcD"));
  // Add takes ownership, and the moved-from pointer is empty afterwards. The returned reference is
  // the way to reach the chunk from here on.
  TChunk& added = png.Chunks().Add(std::move(chunk));
  EXPECT_EQ(added.Owner(), &png.Chunks());
  EXPECT_EQ(png.Chunks().Count(), 4);
}

// --- Writing ------------------------------------------------------------------------

TEST(PngChunks, IendIsTwelveFixedBytes) {
  TPNGImage png;
  ByteBuffer out;
  // A chunk is a 4-byte length, the type, the data and a CRC over type and data. IEND has no data,
  // so its CRC covers the four letters alone and is constant.
  png.Chunks().Item(2).SaveToStream(out);
  EXPECT_EQ(out, (ByteBuffer{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST(PngChunks, IhdrOfOneRgbPixel) {
  const CaptureBitmap image = MakeFilled(1, 1, kRed);
  TPNGImage png;
  png.Assign(image);
  ByteBuffer out;
  auto& ihdr = static_cast<TChunkIHDR&>(png.Chunks().Item(0));
  ihdr.SaveToStream(out);
  // The well-known header of every 1x1 8-bit RGB PNG, CRC included.
  EXPECT_EQ(out, (ByteBuffer{0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,    0,    0,    1,   0,
                             0, 0, 1, 8,  2,   0,   0,   0,   0x90, 0x77, 0x53, 0xDE}));
  EXPECT_EQ(ihdr.Width(), 1u);
  EXPECT_EQ(ihdr.BitDepth(), 8);
  EXPECT_EQ(ihdr.ColorType(), 2);
}

// The row size is in bytes for nine pixels, without the filter type byte. The offset is the
// distance in bytes to the pixel on the left that the row filters use.
struct LayoutCase {
  int bits;
  uint8_t depth;
  uint8_t color_type;
  size_t row_size_of_9;
  size_t offset;
};

TEST(PngChunks, HeaderFieldsPerImageDepth) {
  // Nine pixels make the rounding visible: at 1 bit they need 9 bits, so 2 bytes, and at 4 bits 36
  // bits, so 5 bytes. The offset does not fall below 1 for such packed pixels. Depths of 15 and
  // more are all written as 8-bit RGB, 9 * 3 = 27 bytes.
  const LayoutCase cases[] = {{1, 1, 3, 2, 1},   {4, 4, 3, 5, 1},   {8, 8, 3, 9, 1},
                              {15, 8, 2, 27, 3}, {16, 8, 2, 27, 3}, {24, 8, 2, 27, 3},
                              {32, 8, 2, 27, 3}};
  for (const LayoutCase& c : cases) {
    CaptureBitmap image;
    image.Reset(9, 2, c.bits);
    const PngLayout layout = PngLayoutOf(image);
    EXPECT_EQ(layout.bit_depth, c.depth) << c.bits << " bits";
    EXPECT_EQ(layout.color_type, c.color_type) << c.bits << " bits";
    EXPECT_EQ(layout.row_size, c.row_size_of_9) << c.bits << " bits";
    EXPECT_EQ(layout.filter_offset, c.offset) << c.bits << " bits";
  }
}

TEST(PngChunks, PlteWritesThePaletteOrNothing) {
  CaptureBitmap image;
  image.Reset(2, 2, 8);
  TPNGImage png;
  png.Assign(image);
  TChunk& plte = png.Chunks().AddNew(ChunkClass::PLTE);
  ByteBuffer out;
  plte.SaveToStream(out);
  EXPECT_TRUE(out.empty()) << "no palette, no chunk";
  // The palette is set after Assign and still gets written, because the image refers to the bitmap
  // and the chunk reads the palette when it is saved. Two entries make 6 data bytes plus 12 for
  // length, type and CRC.
  image.SetPalette({{1, 2, 3}, {4, 5, 6}});
  plte.SaveToStream(out);
  EXPECT_EQ(out.size(), 12u + 6u);
  EXPECT_EQ(plte.Data(), (ByteBuffer{1, 2, 3, 4, 5, 6}));
}

TEST(PngChunks, IdatHoldsOneZlibStreamOfFilteredRows) {
  const CaptureBitmap image = MakeGradient(7, 4);
  TPNGImage png;
  png.Assign(image);
  png.SetInterlaced(true);
  auto& idat = static_cast<TChunkIDAT&>(png.Chunks().Item(1));
  idat.EncodeImageData();
  EXPECT_FALSE(png.Interlaced()) << "encoding switches interlacing off";
  bool ok = false;
  const ByteBuffer raw = Inflate(idat.Data().data(), idat.Data().size(), &ok);
  ASSERT_TRUE(ok);
  // Each of the 4 rows is one filter type byte followed by 7 * 3 = 21 bytes of RGB, 88 bytes in
  // all.
  EXPECT_EQ(raw.size(), 4u * (1 + 21));
  EXPECT_EQ(idat.Data()[0], 0x78) << "deflate, 32 KiB window";
  EXPECT_EQ(idat.Data()[1], 0x5E) << "no preset dictionary, level hint 1 (fast: libdeflate 5)";
  // A zlib header read as a big-endian number must be divisible by 31: 0x785E is 30814 = 31 * 994.
  EXPECT_EQ((idat.Data()[0] * 256 + idat.Data()[1]) % 31, 0) << "header check bits";
}

TEST(PngChunks, ChunksWithoutAnImageRaise) {
  // With no owner there is no list and no image to take the size from, so saving has to raise.
  TChunkIHDR lonely(nullptr);
  ByteBuffer out;
  EXPECT_THROW(lonely.SaveToStream(out), EPNGImageException);
}

TEST(PngChunks, TransparencyIsRebuiltEmpty) {
  TPNGImage png;
  TChunk& trns = png.Chunks().AddNew(ChunkClass::TRNS);
  // Saving throws these bytes away: keeping them would give 15 bytes, not the 12 of an empty
  // chunk.
  trns.Data() = {1, 2, 3};
  ByteBuffer out;
  trns.SaveToStream(out);
  EXPECT_EQ(out.size(), 12u);
}

TEST(PngChunks, GammaTextAndAssign) {
  TPNGImage png;
  auto& gama = static_cast<TChunkGAMA&>(png.Chunks().AddNew(ChunkClass::GAMA));
  gama.SetGamma(45455);
  // 45455 is 0xB18F, stored as four bytes with the highest first.
  EXPECT_EQ(gama.Data(), (ByteBuffer{0, 0, 0xB1, 0x8F}));
  EXPECT_EQ(gama.Gamma(), 45455u);
  auto& text = static_cast<TChunkTEXT&>(png.Chunks().AddNew(ChunkClass::TEXT));
  text.Set("Software", "glim");
  EXPECT_EQ(text.Keyword(), "Software");
  EXPECT_EQ(text.Text(), "glim");
  // Assign carries the type code along with the data, so even a plain chunk without an owner
  // becomes a tEXt.
  TChunk copy(nullptr);
  copy.Assign(text);
  EXPECT_EQ(copy.TypeText(), "tEXt");
  EXPECT_EQ(copy.Data(), text.Data());
}

TEST(PngChunks, EveryChunkCarriesItsCrc) {
  TPNGImage png;
  const CaptureBitmap image = MakeF();
  png.Assign(image);
  ByteBuffer out;
  png.SaveToStream(out);
  bool ok = false;
  const auto chunks = SplitPng(out, &ok);
  ASSERT_TRUE(ok);
  for (const auto& c : chunks) EXPECT_TRUE(c.crc_ok) << c.type;
}

}  // namespace
}  // namespace glim
