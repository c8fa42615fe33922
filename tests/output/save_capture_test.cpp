/*
 * Runs the program from end to end through ProgramFixture, with argument lists or multi-line
 * scripts, and judges it by what it leaves behind: files, log lines, messages on the error channel
 * and the exit status. NamingTest feeds a table of command lines through one test body that pins
 * file names and the log. The other tests arrange folders, files or the desktop where needed, run
 * one or more saves and read bytes or messages back. Within a script the captured image carries
 * over from one line to the next, which two of the tests depend on.
 */
#include "output/save_capture.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>

#include "tests/support/native_path.h"
#include "tests/support/program_fixture.h"

namespace glim {
namespace {

using Messages = std::vector<std::string>;

// One command line and what it must produce. An empty files list checks no file, but an empty log
// still demands that nothing was logged.
struct NamingCase {
  const char* name;
  std::vector<std::string> args;
  // Paths in args, files and log are written with "/" and used in the
  // platform's own separator.
  std::vector<std::string> files;  // written, relative to the test folder
  Messages log;                    // "{cwd}" stands for the test folder
};

class NamingTest : public ProgramFixture, public ::testing::WithParamInterface<NamingCase> {};

std::string Expand(std::string text, const std::string& cwd) {
  const size_t at = text.find("{cwd}");
  if (at != std::string::npos) text.replace(at, 5, cwd);
  return text;
}

TEST_P(NamingTest, WritesTheNamedFiles) {
  const NamingCase& c = GetParam();
  std::vector<std::string> args = {"/log=log.txt", "/l=0", "/t=0", "/w=4", "/h=3"};
  for (const auto& arg : c.args) {  // the option word keeps its "/"
    const size_t is = arg.find('=');
    // The cut is before the "=": of "/file=shots/shot.png" only "=shots/shot.png" goes through
    // Native. An option without a value is passed on as it is.
    args.push_back(is == std::string::npos ? arg : arg.substr(0, is) + Native(arg.substr(is)));
  }
  EXPECT_EQ(Run(args), 0);
  for (const auto& file : c.files) EXPECT_TRUE(PathExists(Native(file))) << Native(file);
  Messages want;
  // Native runs first, so that it works on the message only and not on the real folder path put in
  // by Expand.
  for (const auto& m : c.log) want.push_back(Expand(Native(m), dir_.Path()));
  EXPECT_EQ(Log(), want);
}

// Series numbers are padded to at least three digits, 7 to 007, and longer ones stay whole. An
// extension that selects no format is still removed: "a.b.c" becomes "a.b.bmp". In "v1.2.png" only
// ".png" is the extension, so the number lands right behind the 2. The number after 2147483647 no
// longer fits a signed 32-bit int. With "/" as the delimiter the date splits into folders, and the
// file itself is just 2005.bmp.
const NamingCase kNamingCases[] = {
    {"SeriesNumbersWithFolder",
     {"/file=shots/shot.png", "/series=3", "/index=7", "/i=100"},
     {"shots/shot007.png", "shots/shot008.png", "shots/shot009.png"},
     {"Folder: {cwd}/shots/", "Folder: {cwd}/shots/", "Folder: {cwd}/shots/"}},
    {"DateAndTimeWithDelimiterAndSeparator",
     {"/file=shot.bmp", "/date", "/time", "/del=-", "/sep=_"},
     {"shot6-19-2005_10-22-17-PM.bmp"},
     {}},
    {"DateWithoutDelimiter", {"/file=shot", "/date"}, {"shot6192005.bmp"}, {}},
    {"TimeOnlyNoSeparator", {"/file=shot", "/time", "/sep=_"}, {"shot102217PM.bmp"}, {}},
    {"JpegExtensionDoesNotSelectJpeg", {"/file=shot.jpeg"}, {"shot.bmp"}, {}},
    {"SeriesOfOneIsNumbered", {"/file=shot.gif", "/series=1"}, {"shot000.gif"}, {}},
    {"LargeNumbersKeepAllDigits",
     {"/file=shot.tif", "/series=1", "/index=1234"},
     {"shot1234.tif"},
     {}},
    {"DotDelimiterKeepsTheYear", {"/file=shot", "/date", "/del=."}, {"shot6.19.2005.bmp"}, {}},
    {"DottedNameInSeries",
     {"/file=v1.2.png", "/series=2", "/i=100"},
     {"v1.2000.png", "v1.2001.png"},
     {}},
    {"ExtensionRemovedOnce", {"/file=a.b.c"}, {"a.b.bmp"}, {}},
    {"IndexAtTheTopDoesNotWrap",
     {"/file=n.png", "/series=2", "/index=2147483647", "/i=100"},
     {"n2147483647.png", "n2147483648.png"},
     {}},
    {"DotDotResolvedByText", {"/file=a/../b/x.jpg"}, {"b/x.jpg"}, {"Folder: {cwd}/b/"}},
    {"DelimiterMakesSubfolders",
     {"/file=shot", "/date", "/del=/"},
     {"shot6/19/2005.bmp"},
     {"Folder: {cwd}/shot6/19/"}},
    {"NoFileName", {"/file=shots/"}, {}, {"File name is not specified."}},
};

INSTANTIATE_TEST_SUITE_P(Cases, NamingTest, ::testing::ValuesIn(kNamingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramFixture, EachFormatWritesItsOwnFile) {
  struct Case {
    const char* file;
    // A std::string, since the TIFF mark ends in a zero byte; its explicit length of 4 keeps that
    // byte, where a plain literal would be cut to 3.
    std::string magic;
  } cases[] = {
      {"a.bmp", "BM"},
      {"a.jpg", "\xFF\xD8\xFF"},
      {"a.gif", "GIF8"},
      {"a.png", "\x89PNG\r\n\x1a\n"},
      {"a.tif", std::string("II*\0", 4)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run({"/l=0", "/t=0", "/w=7", "/h=5", std::string("/file=") + c.file}), 0) << c.file;
    EXPECT_EQ(ReadFileBytes(c.file).substr(0, c.magic.size()), c.magic) << c.file;
  }
}

TEST_F(ProgramFixture, BmpDeviceDepthIsTheDisplays) {
  desktop_.DisplayBits = 32;
  Run({"/l=0", "/t=0", "/w=3", "/h=2", "/file=a.bmp"});
  const std::string bytes = ReadFileBytes("a.bmp");
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes[28], 32);  // biBitCount
  // Headers of 14 + 40 bytes, then 2 rows of 3 pixels at 4 bytes, 78 in all; such rows need no
  // padding.
  EXPECT_EQ(bytes.size(), 54u + 3 * 4 * 2);
}

TEST_F(ProgramFixture, FailedSaveIsLoggedAndTheSeriesGoesOn) {
  ASSERT_TRUE(
      std::filesystem::create_directory("taken000.png"));  // the first output path names a folder
  // The status is 1 although the second image is saved: one failure is enough for that, but it
  // does not end the series.
  EXPECT_EQ(Run({"/log=log.txt", "/full", "/file=taken.png", "/series=2", "/i=100"}), 1);
  EXPECT_EQ(Log(), (Messages{"Failed to save PNG file taken000.png"}));
  EXPECT_TRUE(PathExists("taken001.png"));
  ASSERT_TRUE(std::filesystem::create_directory("d"));
  ASSERT_TRUE(std::filesystem::create_directory("d/x.gif"));
  EXPECT_EQ(Run({"/log=log.txt", "/full", "/file=" + Native("d/x.gif")}), 1);
  EXPECT_EQ(Log(), (Messages{"Folder: " + dir_.Path() + Native("/d/"),
                             "Failed to save GIF file " + Native("d/x.gif")}));
}

TEST_F(ProgramFixture, SavedImageIsTheFilteredOne) {
  Run({"/l=2", "/t=1", "/w=1", "/h=1", "/invert", "/file=p.bmp", "/bpp=24"});
  const std::string bytes = ReadFileBytes("p.bmp");
  // 54 header bytes and one row of 3 bytes, padded to 4. The pixel is stored blue first.
  ASSERT_EQ(bytes.size(), 58u);
  const RgbColor screen = desktop_.ScreenPixel(2, 1);
  EXPECT_EQ(static_cast<uint8_t>(bytes[54]), 255 - screen.Blue);
  EXPECT_EQ(static_cast<uint8_t>(bytes[55]), 255 - screen.Green);
  EXPECT_EQ(static_cast<uint8_t>(bytes[56]), 255 - screen.Red);
}

TEST_F(ProgramFixture, BmpConversionStaysUntilTheNextGrab) {
  // The second line's rectangle is empty: its save works on the 1-bit image
  // the first BMP save left behind, as the filters do.
  EXPECT_EQ(RunScript("/l=0 /t=0 /w=8 /h=2 /file=a.bmp /bpp=1\n/l=1024 /file=b.png /invert\n"), 0);
  EXPECT_TRUE(PathExists("b.png"));
}

// Every writer takes the image a BMP save left at a lower depth; the GIF
// reader reads it at 24 bits like the others.
TEST_F(ProgramFixture, EveryFormatSavesTheImageABmpSaveConverted) {
  for (const char* bpp : {"1", "4", "8", "16", "32"}) {
    for (const char* name : {"g.gif", "p.png", "j.jpg", "t.tif", "b.bmp"}) {
      // The first line leaves a 16 by 16 image at the given depth. The second line's rectangle
      // starts at column 1024 and is empty, so its save works on that image.
      const std::string script = std::string("/file=a.bmp /bpp=") + bpp +
                                 " /left=256 /top=0 /width=16 /height=16\n/file=" + name +
                                 " /pt=M /left=1024 /height=100\n";
      EXPECT_EQ(RunScript(script), 0) << bpp << " bits, then " << name;
      // front() is evaluated only when the check fails, so it does not touch an empty vector.
      EXPECT_TRUE(desktop_.Failures.empty()) << desktop_.Failures.front();
      EXPECT_GT(ReadFileBytes(name).size(), 14u) << bpp << " bits, then " << name;
      // Otherwise the file from the previous depth could satisfy the size check.
      std::remove(name);
    }
  }
}

// The reasons are the platform's own texts.
#ifdef _WIN32
constexpr const char* kIsAFolder = "the name is a folder";
constexpr const char* kNotAFolder = "Directory name invalid";  // Wine's text
#else
constexpr const char* kIsAFolder = "Is a directory";
constexpr const char* kNotAFolder = "Not a directory";
#endif

TEST_F(ProgramFixture, FailedSavesSayWhyOnTheErrorChannel) {
  ASSERT_TRUE(std::filesystem::create_directory("dir.png"));
  WriteFileBytes("plain", "a file where a folder should be");
  const std::string nul_name = std::string("shot") + '\0' + "evil.png";
  // Three saves fail for three reasons, and each line still runs: the target is a folder, the
  // parent is a plain file, the name holds a zero byte.
  EXPECT_EQ(RunScript("/full /file=dir.png\n/full /file=\"" + Native("plain/x.tif") +
                      "\"\n/full /file=\"" + nul_name + "\"\n"),
            1);
  EXPECT_EQ(
      desktop_.Failures,
      (std::vector<std::string>{std::string("glim: failed to save PNG file dir.png: ") + kIsAFolder,
                                "glim: failed to locate or create folder " + dir_.Path() +
                                    Native("/plain/") + ": " + kNotAFolder,
                                "glim: failed to save PNG file " + nul_name + ": " + kNulInPath}));
  // A path cut at the zero byte would have created this file.
  EXPECT_FALSE(PathExists("shot"));
  EXPECT_FALSE(PathExists("shot.png"));
}

// A log or /keys path holding a NUL byte would name another file: no log,
// no dump, each said once, and the job still runs.
TEST_F(ProgramFixture, LogAndKeysPathsWithANulCreateNothing) {
  const char nul = '\0';
  // Unlike a failed save, a log or key dump that cannot be written does not change the exit
  // status.
  EXPECT_EQ(RunScript(std::string("/log=\"l") + nul + "x.txt\" /keys=\"k" + nul +
                      "x.txt\" /full /file=a.bmp\n"),
            0);
  EXPECT_FALSE(PathExists("l"));
  EXPECT_FALSE(PathExists("k"));
  EXPECT_TRUE(PathExists("a.bmp"));
  ASSERT_EQ(desktop_.Failures.size(), 2u);
  // rfind with position 0 tests for a prefix; the rest of the message is left open.
  EXPECT_EQ(desktop_.Failures[0].rfind("glim: cannot write log l", 0), 0u);
  EXPECT_EQ(desktop_.Failures[1].rfind("glim: failed to write /keys file k", 0), 0u);
}

// With the current folder gone, a relative path has nowhere to go: it must
// not be taken from the root instead.
TEST_F(ProgramFixture, ARemovedCurrentFolderFailsRelativePaths) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows does not let a process remove its current folder";
#else
  const std::string gone = dir_.Path() + "/gone";
  // These three steps put the process in a folder that no longer has a path, so looking up the
  // current folder fails.
  ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  const std::string folder = "glim-test-" + std::to_string(getpid());
  const int status = Run({"/full", "/file=" + folder + "/a.bmp"});
  const int status_plain = Run({"/full", "/file=a.bmp"});
  // The results are held in variables so that the test folder is current again before any
  // expectation runs.
  ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(status_plain, 1);
  // If the failed lookup counted as an empty string, joining it with "/" would give a path in the
  // root.
  EXPECT_FALSE(PathExists("/" + folder));
  if (PathExists("/" + folder)) std::filesystem::remove_all("/" + folder);
  EXPECT_EQ(
      desktop_.Failures,
      (std::vector<std::string>{
          "glim: failed to locate or create folder " + folder + "/: No such file or directory",
          "glim: failed to save BMP file a.bmp: No such file or directory"}));
#endif
}

}  // namespace
}  // namespace glim
