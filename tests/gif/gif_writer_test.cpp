/*
 * Checks how TGIFWriter cuts a byte stream into GIF sub-blocks, each a length byte followed by 1
 * to 255 data bytes. The table-driven test sends writes of various sizes through one writer, then
 * has SplitImageData take the output apart to compare block lengths and joined data. Output is
 * complete only once the writer is closed or destroyed, since a partial block waits inside it.
 */
#include "gif/gif_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gif/gif_test_support.h"

namespace glim {
namespace {

using gif_test::SplitImageData;

struct WriterCase {
  const char* Name;
  std::vector<size_t> Writes;  // byte counts, one Write call each (1 = PutByte)
  std::vector<int> WantLengths;
};

// Block lengths depend on the total, not on the calls: 200 + 100 + 0 + 300 = 600 bytes give 255,
// 255 and 90.
const WriterCase kWriterCases[] = {
    {"Nothing", {}, {}},
    {"EmptyWrite", {0}, {}},
    {"OneByte", {1}, {1}},
    {"Full", {255}, {255}},
    {"FullPlusOne", {256}, {255, 1}},
    {"TwoFull", {510}, {255, 255}},
    {"ByteByByte", std::vector<size_t>(300, 1), {255, 45}},
    {"CrossingBoundary", {200, 100, 0, 300}, {255, 255, 90}},
};

class GifWriterTest : public testing::TestWithParam<WriterCase> {};

TEST_P(GifWriterTest, CutsIntoSubBlocksOf255) {
  const WriterCase& c = GetParam();
  ByteBuffer out;
  std::vector<uint8_t> sent;
  {
    TGIFWriter writer(out);
    for (size_t n : c.Writes) {
      std::vector<uint8_t> chunk(n);
      // Each byte is its offset in the whole stream modulo 256, so lost or swapped bytes show up.
      for (auto& b : chunk) b = static_cast<uint8_t>(sent.size() + (&b - chunk.data()));
      if (n == 1) {
        writer.PutByte(chunk[0]);
      } else {
        EXPECT_EQ(writer.Write(chunk.data(), n), n);
      }
      sent.insert(sent.end(), chunk.begin(), chunk.end());
    }
  }  // the destructor emits the last partial block
  out.push_back(0);  // the terminator, as the encoder writes it
  // SplitImageData reads a code-size byte first; its value is not checked here.
  ByteBuffer framed = {8};
  framed.insert(framed.end(), out.begin(), out.end());
  const auto data = SplitImageData(framed.data(), framed.size());
  ASSERT_TRUE(data.WellFormed && data.Terminated);
  EXPECT_EQ(data.BlockLengths, c.WantLengths);
  EXPECT_EQ(data.Codes, sent);
  // Splitting stops at the first zero length, so an earlier empty block would leave End short.
  EXPECT_EQ(data.End, framed.size()) << "no empty sub-block before the terminator";
}

INSTANTIATE_TEST_SUITE_P(Cases, GifWriterTest, testing::ValuesIn(kWriterCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(GifWriterCloseTest, CloseEmitsOnceAndTheDestructorAddsNothing) {
  ByteBuffer out;
  {
    TGIFWriter writer(out);
    writer.PutByte(0xAA);
    writer.Close();
    // Checked before the scope ends, so the block must come from Close, not the destructor.
    EXPECT_EQ(gif_test::Hex(out), "01 AA");
    writer.Close();
  }
  EXPECT_EQ(gif_test::Hex(out), "01 AA");
}

}  // namespace
}  // namespace glim
