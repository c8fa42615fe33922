#include "output/byte_sink.h"

#include <gtest/gtest.h>

#include "core/file_io.h"
#include "tests/output/writer_fixtures.h"

namespace glim {
namespace {

using namespace testing_writers;

// The same writes into both kinds of sink must give the same bytes.
void WriteSample(ByteSink& sink, size_t big) {
  sink.Put(ByteBuffer{'I', 'I', 42, 0, 8, 0, 0, 0});
  ByteBuffer block(big);
  for (size_t i = 0; i < big; ++i) block[i] = static_cast<uint8_t>(i * 7);
  sink.Put(block.data(), block.size());
  uint8_t* room = sink.Claim(3);
  room[0] = 'a', room[1] = 'b', room[2] = 'c';
  uint8_t* large = sink.Claim(FileSink::kStagingSize + 5);
  for (size_t i = 0; i < FileSink::kStagingSize + 5; ++i) large[i] = static_cast<uint8_t>(i);
  sink.PatchU32Le(4, static_cast<uint32_t>(sink.Position()));
}

TEST(ByteSink, FileAndMemoryGiveTheSameBytes) {
  for (size_t big :
       {size_t{0}, size_t{10}, FileSink::kStagingSize - 8, FileSink::kStagingSize * 3}) {
    ByteBuffer memory;
    BufferSink buffer(memory);
    WriteSample(buffer, big);
    ScratchDir dir;
    FileSink file(dir.File("s.bin"));
    WriteSample(file, big);
    EXPECT_EQ(file.Position(), memory.size());
    file.Close();
    EXPECT_EQ(ReadAll(dir.File("s.bin")), memory) << "block of " << big;
    EXPECT_EQ(U32At(memory, 4), memory.size()) << "patched";
  }
}

TEST(ByteSink, PatchesWhileStillStaged) {
  ScratchDir dir;
  FileSink file(dir.File("p.bin"));
  file.Put(ByteBuffer{0, 0, 0, 0, 0, 0, 0, 0});
  file.PatchU32Le(2, 0x04030201);
  file.Close();
  file.Close();  // a second close does nothing
  EXPECT_EQ(ReadAll(dir.File("p.bin")), (ByteBuffer{0, 0, 1, 2, 3, 4, 0, 0}));
}

TEST(ByteSink, OpeningFailsNamingThePath) {
  ScratchDir dir;
  const std::string path = dir.File("no/such/folder/x.bin");
  try {
    FileSink file(path);
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

TEST(ByteSink, AFullDiskFailsNamingThePath) {
  auto fill = [](const std::string& path) {
    FileSink file(path);
    const ByteBuffer block(100000, 1);
    for (int i = 0; i < 4; ++i) file.Put(block);
    file.Close();
  };
  ExpectSaveFailsNaming("/dev/full", fill);
  SmallTmpfs disk(16);
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  ExpectSaveFailsNaming(disk.File("full.bin"), fill);
}

}  // namespace
}  // namespace glim
