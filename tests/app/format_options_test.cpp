#include <gtest/gtest.h>

#include "app/job_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_desktop.h"

namespace glim {
namespace {

struct FormatCase {
  const char* line;
  OutputFormat format;
};

// Each line runs a job on the scripted desktop; the settings it leaves are checked.
class FormatOptionsTest : public ::testing::Test {
 protected:
  const JobSettings& Parse(const std::string& line) {
    runner_.RunLine(line);
    return runner_.Settings();
  }
  TempDir dir_;
  TestDesktop desktop_;
  JobRunner runner_{desktop_};
};

TEST_F(FormatOptionsTest, ExtensionThenFormatGroups) {
  const FormatCase cases[] = {
      {"/file=a.PNG /format=GIF", OutputFormat::Png},
      {"/file=a.jpeg /format=jpeg", OutputFormat::Jpg},
      {"/file=a.jpeg", OutputFormat::Bmp},
      {"/file=a.Tif /fm=0", OutputFormat::Tif},
      {"/format=tiff", OutputFormat::Tif},
      {"/format=Tif", OutputFormat::Tif},
      {"/fm=4", OutputFormat::Tif},
      {"/format=9", OutputFormat::Bmp},
      {"/format=PNG /fm=GIF", OutputFormat::Gif},
      {"/format=jp", OutputFormat::Jpg},
      {"/format=01", OutputFormat::Bmp},
      {"/format=+3", OutputFormat::Bmp},
      {"/format=3", OutputFormat::Png},
      {"/fm=gif", OutputFormat::Gif},
      {"/format=png /file=x.bmp", OutputFormat::Bmp},
      {"/format=png /file=\"v1.2/x\"", OutputFormat::Png},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.line).Format, c.format) << c.line;
}

TEST_F(FormatOptionsTest, QualityProgressiveAndDepth) {
  struct Case {
    const char* line;
    int quality;
    bool progressive;
    BmpBitDepth depth;
  } cases[] = {
      {"/full", 75, false, BmpBitDepth::Device},
      {"/quality=0 /pr", 0, true, BmpBitDepth::Device},
      {"/q=50 /progressive", 50, true, BmpBitDepth::Device},
      {"/quality=60 /q=90", 60, false, BmpBitDepth::Device},
      {"/quality=300", 75, false, BmpBitDepth::Device},
      {"/q=$64", 100, false, BmpBitDepth::Device},
      {"/pr=1 /bpp=2", 75, false, BmpBitDepth::Device},
      {"/bpp=1", 75, false, BmpBitDepth::Bits1},
      {"/bpp=4", 75, false, BmpBitDepth::Bits4},
      {"/bpp=8", 75, false, BmpBitDepth::Bits8},
      {"/bpp=15", 75, false, BmpBitDepth::Bits15},
      {"/bpp=16", 75, false, BmpBitDepth::Bits16},
      {"/bpp=24", 75, false, BmpBitDepth::Bits24},
      {"/bpp=32", 75, false, BmpBitDepth::Bits32},
      {"/bpp=032", 75, false, BmpBitDepth::Device},
  };
  for (const auto& c : cases) {
    const JobSettings& s = Parse(c.line);
    EXPECT_EQ(s.JpegQuality, c.quality) << c.line;
    EXPECT_EQ(s.JpegProgressive, c.progressive) << c.line;
    EXPECT_EQ(s.BmpDepth, c.depth) << c.line;
  }
}

TEST_F(FormatOptionsTest, PaletteAndColours) {
  struct Case {
    const char* line;
    ColorReductionMethod palette;
    int color_bits;
  } cases[] = {
      {"/palette=optimized /colors=100", ColorReductionMethod::Optimized, 5},
      {"/pt=O /c=256", ColorReductionMethod::Optimized, 8},
      {"/pt=6 /colors=8 /c=16", ColorReductionMethod::Optimized, 3},
      {"/pt=6 /colors=7 /c=16", ColorReductionMethod::Optimized, 4},
      {"/palette=WINGRAYSCALE /c=8", ColorReductionMethod::WinOptimized, 4},  // kept
      {"/palette=GRAYSCALE /pt=M", ColorReductionMethod::Monochrome, 4},
      {"/palette=wg", ColorReductionMethod::WinGrayscale, 4},
      {"/pt=WinsGrayscale", ColorReductionMethod::WinGrayscale, 4},
      {"/palette=0", ColorReductionMethod::WinSystem, 4},
      {"/palette=h", ColorReductionMethod::WinHalftone, 4},
      {"/pt=n", ColorReductionMethod::Netscape, 4},
      {"/pt=g", ColorReductionMethod::Grayscale, 4},
      {"/pt=7", ColorReductionMethod::WinOptimized, 4},
      {"/pt=8", ColorReductionMethod::WinOptimized, 4},
      {"/pt=o", ColorReductionMethod::Optimized, 5},
  };
  for (const auto& c : cases) {
    const JobSettings& s = Parse(c.line);
    EXPECT_EQ(s.Palette, c.palette) << c.line;
    EXPECT_EQ(s.ColorBits, c.color_bits) << c.line;
  }
}

TEST_F(FormatOptionsTest, DitheringAndCompression) {
  struct Case {
    const char* line;
    DitherMethod dither;
    bool rle;
  } cases[] = {
      {"/d=fs", DitherMethod::FloydSteinberg, false},
      {"/dithering=STEVENSONARCE", DitherMethod::Nearest, false},
      {"/dithering=stevensonarche /rle", DitherMethod::StevensonArce, true},
      {"/d=JJN", DitherMethod::JarvisJudiceNinke, false},
      {"/d=3", DitherMethod::Sierra, false},
      {"/d=st /dithering=b", DitherMethod::Stucki, false},
      {"/d=Burkes /rle=1", DitherMethod::Burkes, false},
      {"/d=7", DitherMethod::Nearest, false},
  };
  for (const auto& c : cases) {
    const JobSettings& s = Parse(c.line);
    EXPECT_EQ(s.Dither, c.dither) << c.line;
    EXPECT_EQ(s.UseRle, c.rle) << c.line;
  }
}

TEST_F(FormatOptionsTest, SettingsAreSetAnewButAreaAndTitleKept) {
  Parse("/win=Editor /cb /date /del=- /sep=_ /file=a.png /series=2 /index=4 /q=10");
  Parse("/l=1 /t=2 /w=3 /h=4");
  Parse("");  // an empty line changes nothing
  const JobSettings& s = Parse("/cr");
  EXPECT_EQ(s.WindowTitle, "Editor");
  EXPECT_FALSE(s.NamedWindow);
  EXPECT_EQ(s.Area, (CaptureRect{1, 2, 3, 4}));
  EXPECT_FALSE(s.CopyToClipboard);
  EXPECT_TRUE(s.DrawCursor);
  EXPECT_FALSE(s.AddDate);
  EXPECT_EQ(s.Delimiter, "");
  EXPECT_EQ(s.FileName, "");
  EXPECT_EQ(s.SeriesCount, 0);
  EXPECT_EQ(s.StartIndex, 0);
  EXPECT_EQ(s.IntervalMs, 1000);
  EXPECT_EQ(s.JpegQuality, 75);
}

TEST_F(FormatOptionsTest, FileLongFormWins) {
  EXPECT_EQ(Parse("/f=b.gif /file=a.png").FileName, "a.png");
  EXPECT_EQ(Parse("/f=b.gif /file=").FileName, "b.gif");
}

}  // namespace
}  // namespace glim
