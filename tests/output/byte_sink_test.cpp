/*
 * Checks that a sink writing to a file and one filling a memory buffer produce identical bytes
 * from the same calls. The file sink stages its data, so the sizes are chosen around kStagingSize.
 * Its calls come in a fixed order: write and patch, then Close, then Commit on the output file.
 */
#include "output/byte_sink.h"

#include <gtest/gtest.h>

#include "tests/output/writer_fixtures.h"

namespace glim {
namespace {

using namespace testing_writers;

// The same writes into both kinds of sink must give the same bytes.
void WriteSample(ByteSink& sink, size_t big) {
  // Bytes 4 to 7 are provisional; the patch at the end replaces them with the total size.
  sink.Put(ByteBuffer{'I', 'I', 42, 0, 8, 0, 0, 0});
  ByteBuffer block(big);
  for (size_t i = 0; i < big; ++i) block[i] = static_cast<uint8_t>(i * 7);
  sink.Put(block.data(), block.size());
  uint8_t* room = sink.Claim(3);
  room[0] = 'a', room[1] = 'b', room[2] = 'c';
  // Asks for more room at once than the staging size.
  uint8_t* large = sink.Claim(FileSink::kStagingSize + 5);
  for (size_t i = 0; i < FileSink::kStagingSize + 5; ++i) large[i] = static_cast<uint8_t>(i);
  sink.PatchU32Le(4, static_cast<uint32_t>(sink.Position()));
}

TEST(ByteSink, FileAndMemoryGiveTheSameBytes) {
  // Nothing, a small block, one that fills the staging size exactly with the 8 header bytes, and
  // one three times as large.
  for (size_t big :
       {size_t{0}, size_t{10}, FileSink::kStagingSize - 8, FileSink::kStagingSize * 3}) {
    ByteBuffer memory;
    BufferSink buffer(memory);
    WriteSample(buffer, big);
    ScratchDir dir;
    const auto output = PlatformCreateOutputFile(dir.File("s.bin"));
    FileSink file(*output);
    WriteSample(file, big);
    EXPECT_EQ(file.Position(), memory.size());
    file.Close();
    output->Commit();
    EXPECT_EQ(ReadAll(dir.File("s.bin")), memory) << "block of " << big;
    EXPECT_EQ(U32At(memory, 4), memory.size()) << "patched";
  }
}

TEST(ByteSink, PatchesWhileStillStaged) {
  ScratchDir dir;
  const auto output = PlatformCreateOutputFile(dir.File("p.bin"));
  FileSink file(*output);
  file.Put(ByteBuffer{0, 0, 0, 0, 0, 0, 0, 0});
  // Little-endian, so 0x04030201 lands as 1, 2, 3, 4 in bytes 2 to 5.
  file.PatchU32Le(2, 0x04030201);
  file.Close();
  file.Close();  // a second close does nothing
  output->Commit();
  EXPECT_EQ(ReadAll(dir.File("p.bin")), (ByteBuffer{0, 0, 1, 2, 3, 4, 0, 0}));
}

TEST(ByteSink, AFullDiskFailsAndKeepsTheEarlierFile) {
  SmallTmpfs disk(16);
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  WriteFileOver(disk.File("full.bin"));
  ExpectSaveFailsLeavingThePath(disk.File("full.bin"), [](const std::string& path) {
    const auto output = PlatformCreateOutputFile(path);
    FileSink file(*output);
    const ByteBuffer block(100000, 1);
    // Writes 400,000 bytes in all.
    for (int i = 0; i < 4; ++i) file.Put(block);
    file.Close();
    output->Commit();
  });
}

}  // namespace
}  // namespace glim
