/*
 * Tests the POSIX output file and the log file functions on real files in a scratch folder. The
 * output file tests create a file for a target, write, and then commit or let the object go; they
 * compare the bytes at the target and often the folder's entries, where a stray temporary file
 * would show up. The last test swaps the log for a link and then tries a FIFO. Each test makes its
 * own ScratchDir, so none depends on what another left.
 */
#include "platform/posix/posix_output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/platform_files.h"
#include "tests/output/writer_fixtures.h"

namespace glim {
namespace {

using namespace testing_writers;

void WriteText(OutputFile& file, const std::string& text) { file.Write(text.data(), text.size()); }

std::string Text(const std::string& path) {
  const auto bytes = ContentAt(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

TEST(PosixOutputFile, TheTargetChangesOnlyAtCommit) {
  ScratchDir dir;
  const std::string path = dir.File("a.png");
  WriteFileOver(path);
  const auto file = CreatePosixOutputFile(path);
  WriteText(*file, "new bytes");
  EXPECT_EQ(Text(path), "old content") << "written before the commit";
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"a.png"})
      << "the temporary file has no name until the commit";
  file->Commit();
  EXPECT_EQ(Text(path), "new bytes");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"a.png"});
}

TEST(PosixOutputFile, AFileNeverCommittedLeavesNothing) {
  ScratchDir dir;
  const std::string earlier = dir.File("earlier.bmp");
  WriteFileOver(earlier);
  {
    // The braces end the object's life without a Commit, here over an existing target and below
    // for a new name.
    const auto file = CreatePosixOutputFile(earlier);
    WriteText(*file, "half a file");
  }
  {
    const auto file = CreatePosixOutputFile(dir.File("new.bmp"));
    WriteText(*file, "half a file");
  }
  EXPECT_EQ(Text(earlier), "old content");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"earlier.bmp"});
}

TEST(PosixOutputFile, WriteAtPatchesWrittenBytes) {
  ScratchDir dir;
  const auto file = CreatePosixOutputFile(dir.File("p.tif"));
  WriteText(*file, "0123456789");
  // Offset 2 turns 0123456789 into 01ab456789. The "!" that follows must land at offset 10, which
  // shows that WriteAt does not move the place where Write goes on.
  file->WriteAt(2, "ab", 2);
  WriteText(*file, "!");
  file->Commit();
  EXPECT_EQ(Text(dir.File("p.tif")), "01ab456789!");
}

// Series names are predictable: a link planted at one must not lead the
// program to overwrite (or create) the file it points to.
TEST(PosixOutputFile, ASymlinkAtTheTargetIsReplacedNotFollowed) {
  ScratchDir dir;
  const std::string victim = dir.File("victim.txt");
  WriteFileOver(victim);
  ASSERT_EQ(::symlink(victim.c_str(), dir.File("shot001.png").c_str()), 0);
  // This link dangles: opening through it would create missing.txt, which the last check looks
  // for.
  ASSERT_EQ(::symlink(dir.File("missing.txt").c_str(), dir.File("shot002.png").c_str()), 0);
  for (const char* name : {"shot001.png", "shot002.png"}) {
    const auto file = CreatePosixOutputFile(dir.File(name));
    WriteText(*file, name);
    file->Commit();
    struct stat st{};
    // lstat looks at the name itself, where stat would follow a link and report on its target.
    ASSERT_EQ(::lstat(dir.File(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name << " is still a link";
    EXPECT_EQ(Text(dir.File(name)), name);
  }
  EXPECT_EQ(Text(victim), "old content");
  EXPECT_EQ(Text(dir.File("missing.txt")), "<none>");
}

TEST(PosixOutputFile, RefusalsGiveTheirReasonAndTouchNothing) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir(dir.File("folder.png").c_str(), 0777), 0);
  WriteFileOver(dir.File("plain"));
  struct Case {
    const char* name;
    std::string path;
    const char* reason;
  };
  // The first path is built with an explicit length, 4 + 1 + 8 = 13 bytes, because a string made
  // from the literal alone would end at the NUL.
  const Case cases[] = {
      {"NulInTheName", dir.File(std::string("shot\0evil.png", 13)), kNulInPath},
      {"MissingFolder", dir.File("no/such/a.png"), "No such file or directory"},
      {"FolderIsAFile", dir.File("plain/a.png"), "Not a directory"},
      {"TargetIsAFolder", dir.File("folder.png"), "Is a directory"},
      {"TargetIsADevice", "/dev/null", "not a regular file"},
  };
  const auto before = FolderEntries(dir.Path());
  for (const auto& c : cases) {
    try {
      const auto file = CreatePosixOutputFile(c.path);
      WriteText(*file, "x");
      file->Commit();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const FileError& e) {
      EXPECT_STREQ(e.what(), c.reason) << c.name;
    }
  }
  EXPECT_EQ(FolderEntries(dir.Path()), before);
  struct stat st{};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  // A commit that renamed over /dev/null would leave a regular file there.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(PosixOutputFile, ANewFileTakesTheUsualPermissions) {
  ScratchDir dir;
  // The mask belongs to the whole process, so it is fixed for this test and put back after the
  // commit. A mode of 0666 less 022 gives the 0644 expected below.
  const mode_t old_mask = ::umask(022);
  const auto file = CreatePosixOutputFile(dir.File("m.jpg"));
  file->Commit();
  ::umask(old_mask);
  struct stat st{};
  ASSERT_EQ(::stat(dir.File("m.jpg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// What takes the log's place between two lines is never written through and
// never waited on: a link (followed, it would write into another file) and a
// FIFO without a reader (a blocking open would wait forever).
TEST(PosixLogFile, AppendsOnlyToARegularFile) {
  ScratchDir dir;
  const std::string log = dir.File("log.txt");
  PlatformCreateLogFile(log);
  PlatformAppendToLogFile(log, "one\r\n");
  PlatformAppendToLogFile(log, "two\r\n");
  EXPECT_EQ(Text(log), "one\r\ntwo\r\n");

  const std::string victim = dir.File("victim.txt");
  WriteFileOver(victim);
  ASSERT_EQ(unlink(log.c_str()), 0);
  // A relative link target is resolved from the link's own folder, so this one reaches the
  // victim.txt beside it.
  ASSERT_EQ(symlink("victim.txt", log.c_str()), 0);
  EXPECT_THROW(PlatformAppendToLogFile(log, "three\r\n"), FileError);
  EXPECT_EQ(Text(victim), "old content");

  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_THROW(PlatformAppendToLogFile(fifo, "four\r\n"), FileError);
  EXPECT_THROW(PlatformCreateLogFile(fifo), FileError);
  struct stat st{};
  EXPECT_TRUE(lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace glim
