/*
 * Runs whole command lines and scripts against a test desktop and compares the exit status, the
 * files written and the calls that the desktop recorded. A test first sets up desktop_ (screen,
 * windows, answers to a selection, failures to simulate), then calls Run with arguments or
 * RunScript with the text of a script, and then reads desktop_ and the log. The records in
 * desktop_ add up over the runs of one test and are cleared by hand where a run must be judged
 * alone. Tables of cases drive the option and empty-capture tests through gtest parameters.
 */
#include "app/program.h"

#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "tests/support/native_path.h"
#include "tests/support/program_fixture.h"

namespace glim {
namespace {

// Logged once per capture when no file is named, so a series of three logs it three times. A
// window that is not found logs it too, although nothing is grabbed.
const char kNoFile[] = "File name is not specified.";

using Messages = std::vector<std::string>;

// ---- Options of the capture area and the series, seen through the log and the grab.

struct OptionCase {
  // Also becomes the gtest name of the case, so it must be unique and hold only letters and
  // digits.
  const char* name;
  std::string line;
  Messages messages;    // the whole log of the line
  CaptureRect grabbed;  // Width 0: nothing grabbed
  int captures;
};

class CaptureOptionsTest : public ProgramFixture,
                           public ::testing::WithParamInterface<OptionCase> {};

TEST_P(CaptureOptionsTest, LogsAndGrabs) {
  const OptionCase& c = GetParam();
  // Passing the line as a script leaves the splitting into options to the program. Bad values are
  // logged and replaced, so the status stays 0.
  WriteFileBytes("script.txt", "/log=log.txt " + c.line + "\n");
  EXPECT_EQ(Run({"script.txt"}), 0);
  EXPECT_EQ(Log(), c.messages) << c.line;
  if (c.grabbed.Width == 0) {
    EXPECT_TRUE(desktop_.Copies.empty()) << c.line;
  } else {
    ASSERT_EQ(desktop_.Copies.size(), static_cast<size_t>(c.captures)) << c.line;
    EXPECT_EQ(desktop_.Copies.back(), c.grabbed) << c.line;
  }
}

// The screen is 1024x768 with a work area of 1024x728. A missing /left or /top silently means 0,
// while a missing or unusable /width or /height is logged and becomes what remains to the edge:
// left 1000 and top 700 leave 24 by 68. For the area the short form wins unless it is empty; for
// /series and /quality the long form wins. A value that is no number is logged under the form
// typed, so /s=abc names /s, but one out of range is logged under the long name, so /s=-2 names
// /series.
const OptionCase kOptionCases[] = {
    {"OnlyBadTopLogged",
     "/left=100 /top=abc /width=300 /height=200",
     {"Incorrect /top value. Set to default.", kNoFile},
     {100, 0, 300, 200},
     1},
    {"BadLeftAndMissingHeight",
     "/left=abc /width=300",
     {"Incorrect /left value. Set to default.", "Incorrect /height value. Set to default.",
      kNoFile},
     {0, 0, 300, 768},
     1},
    {"LeftAtRightEdgeGivesEmptyWidth",
     "/left=1024 /height=100",
     {"Incorrect /width value. Set to default.", kNoFile},
     {0, 0, 0, 0},
     0},
    {"TooWideReplaced",
     "/width=2000 /left=0",
     {"Incorrect /width value. Set to default.", "Incorrect /height value. Set to default.",
      kNoFile},
     {0, 0, 1024, 768},
     1},
    {"ShortFormWins",
     "/l=10 /left=20 /t=5 /top=6 /w=30 /width=40 /h=7 /height=8",
     {kNoFile},
     {10, 5, 30, 7},
     1},
    {"EmptyShortFallsBackToLong", "/l= /left=20 /t=1 /w=2 /h=3", {kNoFile}, {20, 1, 2, 3}, 1},
    {"HexArea", "/l=$10 /t=0x20 /w=X30 /h=0X40", {kNoFile}, {16, 32, 48, 64}, 1},
    {"NegativeLeft",
     "/left=-1 /top=0 /width=10 /height=10",
     {"Incorrect /left value. Set to default.", kNoFile},
     {0, 0, 10, 10},
     1},
    {"SumBeyond32Bits",
     "/left=1000 /top=700 /width=2147483647 /height=2147483647",
     {"Incorrect /width value. Set to default.", "Incorrect /height value. Set to default.",
      kNoFile},
     {1000, 700, 24, 68},
     1},
    {"IntegerBeyond32Bits",
     "/left=4294967296 /top=0 /width=10 /height=10",
     {"Incorrect /left value. Set to default.", kNoFile},
     {0, 0, 10, 10},
     1},
    {"FullIgnoresArea", "/full /left=10", {kNoFile}, {0, 0, 1024, 768}, 1},
    {"WorkArea", "/wa", {kNoFile}, {0, 0, 1024, 728}, 1},
    {"ClientAloneIsExplicitArea", "/client /l=1 /t=2 /w=3 /h=4", {kNoFile}, {1, 2, 3, 4}, 1},
    {"BareWinSelectsNothing", "/win /l=1 /t=2 /w=3 /h=4", {kNoFile}, {1, 2, 3, 4}, 1},
    {"WindowNotFound",
     "/win=Nope",
     {"Nope window not found. Please, check the name.", kNoFile},
     {0, 0, 0, 0},
     0},
    {"WindowWinsOverWin",
     "/win=Report /window=Editor",
     {"Editor window not found. Please, check the name.", kNoFile},
     {0, 0, 0, 0},
     0},
    {"SeriesOfThree", "/full /series=3", {kNoFile, kNoFile, kNoFile}, {0, 0, 1024, 768}, 3},
    {"LongSeriesWins", "/full /series=3 /s=5", {kNoFile, kNoFile, kNoFile}, {0, 0, 1024, 768}, 3},
    {"ShortSeries", "/full /s=2", {kNoFile, kNoFile}, {0, 0, 1024, 768}, 2},
    {"NegativeShortSeriesLogsLongName",
     "/full /s=-2",
     {"Incorrect /series value. Set to default.", kNoFile},
     {0, 0, 1024, 768},
     1},
    {"EmptySeries",
     "/full /series=",
     {"Incorrect /series value. Set to default.", kNoFile},
     {0, 0, 1024, 768},
     1},
    {"BadShortSeries",
     "/full /s=abc",
     {"Incorrect /s value. Set to default.", kNoFile},
     {0, 0, 1024, 768},
     1},
    {"BadInterval",
     "/full /interval=x",
     {"Incorrect /interval value. Set to default.", kNoFile},
     {0, 0, 1024, 768},
     1},
    {"BadShortInterval",
     "/full /i=x",
     {"Incorrect /i value. Set to default.", kNoFile},
     {0, 0, 1024, 768},
     1},
    {"IntervalTooShort",
     "/full /interval=50",
     {"Incorrect /interval value. Set to default.", kNoFile},
     {0, 0, 1024, 768},
     1},
    {"BadIndex",
     "/full /index=1.5",
     {"Incorrect /index value. Set to default.", kNoFile},
     {0, 0, 1024, 768},
     1},
    {"BadShortIndex",
     "/full /ix=z",
     {"Incorrect /ix value. Set to default.", kNoFile},
     {0, 0, 1024, 768},
     1},
    {"NegativeIndex",
     "/full /ix=-3",
     {"Incorrect /index value. Set to default.", kNoFile},
     {0, 0, 1024, 768},
     1},
    {"QualityTooHigh",
     "/full /quality=101",
     {"Incorrect /quality value. Set to default.", kNoFile},
     {0, 0, 1024, 768},
     1},
    {"QualityNegative",
     "/full /q=-5",
     {"Incorrect /quality value. Set to default.", kNoFile},
     {0, 0, 1024, 768},
     1},
    {"QualityNotANumber",
     "/full /quality=",
     {"Incorrect /quality value. Set to default.", kNoFile},
     {0, 0, 1024, 768},
     1},
    {"QualityInRangeSilent", "/full /quality=0 /q=500", {kNoFile}, {0, 0, 1024, 768}, 1},
    {"NothingButTheLog",
     "",
     {"Incorrect /width value. Set to default.", "Incorrect /height value. Set to default.",
      kNoFile},
     {0, 0, 1024, 768},
     1},
};

INSTANTIATE_TEST_SUITE_P(Cases, CaptureOptionsTest, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Series and pauses

// The arguments a shell would pass for a line without quotes.
std::vector<std::string> SplitArgs(const std::string& line) {
  std::vector<std::string> args;
  size_t start = 0;
  while (start < line.size()) {
    size_t end = line.find(' ', start);
    // The last word has no blank after it, so it ends with the line; start then becomes size + 1
    // and the loop stops.
    if (end == std::string::npos) end = line.size();
    if (end > start) args.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

struct SeriesCase {
  const char* line;
  std::vector<int32_t> pauses;
};

TEST_F(ProgramFixture, SeriesPausesBetweenCapturesOnly) {
  // Pauses are in milliseconds, one fewer than the captures. An interval of 99 is too short and
  // gives the default 1000, while 100 is taken as it is and wins over /i=700.
  const SeriesCase cases[] = {
      {"/full", {}},
      {"/full /series=1", {}},
      {"/full /series=3", {1000, 1000}},
      {"/full /series=3 /interval=250", {250, 250}},
      {"/i=500 /full /series=2", {500}},
      {"/full /series=2 /interval=99", {1000}},
      {"/full /series=2 /interval=100 /i=700", {100}},
  };
  for (const auto& c : cases) {
    desktop_.Pauses.clear();
    Run(SplitArgs(c.line));
    EXPECT_EQ(desktop_.Pauses, c.pauses) << c.line;
  }
}

// ---- Script mode

TEST_F(ProgramFixture, ScriptLineEndingsCtrlZAndLastLine) {
  // CR LF, a lone CR inside a line (dropped), LF, and a last line without a break.
  EXPECT_EQ(RunScript("/log=a.txt /full\r\n/log=b.txt /fu\rll\n\n/log=c.txt /wa"), 0);
  EXPECT_EQ(desktop_.Copies.size(), 4u);  // the empty line repeats the job of line 2
  EXPECT_EQ(desktop_.Copies[1], (CaptureRect{0, 0, 1024, 768}));
  EXPECT_EQ(desktop_.Copies[3], (CaptureRect{0, 0, 1024, 728}));
  EXPECT_EQ(Log("b.txt"), (Messages{kNoFile, kNoFile}));
  EXPECT_EQ(Log("c.txt"), (Messages{kNoFile}));
}

TEST_F(ProgramFixture, CtrlZEndsTheScript) {
  RunScript("/full\n/wa\x1a\n/full\n/full\n");
  EXPECT_EQ(desktop_.Copies.size(), 2u);  // "/wa" before Ctrl-Z is the last line
  // Here the Ctrl-Z opens the second line, so that line does not exist and the count grows by one,
  // from 2 to 3.
  RunScript("/full\n\x1a/wa\n");
  EXPECT_EQ(desktop_.Copies.size(), 3u);
}

TEST_F(ProgramFixture, EmptyScriptRunsNoJob) {
  // A text of no lines runs nothing, and a Ctrl-Z as its first byte makes it just as empty. In the
  // literal below, the slash after \x1a also ends the hex escape; a letter from a to f there would
  // be read as part of it.
  EXPECT_EQ(RunScript(""), 0);
  EXPECT_TRUE(desktop_.Copies.empty());
  EXPECT_EQ(RunScript("\x1a/full\n"), 0);
  EXPECT_TRUE(desktop_.Copies.empty());
}

TEST_F(ProgramFixture, EmptyFirstLineCapturesNothing) {
  // Unlike an empty script this has one line, but there is no earlier job for it to repeat.
  EXPECT_EQ(RunScript("\n"), 0);
  EXPECT_TRUE(desktop_.Copies.empty());
  EXPECT_FALSE(PathExists("log.txt"));
}

TEST_F(ProgramFixture, EmptyLineRepeatsTheJobIntoTheSameLog) {
  // One pair of messages comes from the first line and one from each of the two empty lines. They
  // gather because a repeat does not empty the log, as a new line naming /log would.
  RunScript("/log=log.txt /win=Nope\n\n\n");
  EXPECT_EQ(Log(), (Messages{"Nope window not found. Please, check the name.", kNoFile,
                             "Nope window not found. Please, check the name.", kNoFile,
                             "Nope window not found. Please, check the name.", kNoFile}));
}

TEST_F(ProgramFixture, BlankLineRunsWithAbsentOptions) {
  // Blanks make the second line different from an empty one: it does not repeat /full /l=5 but is
  // read as a line with no options.
  RunScript("/full /l=5\n   \n");
  ASSERT_EQ(desktop_.Copies.size(), 2u);
  // A line without options reads the area anew from the kept Area.
  EXPECT_EQ(desktop_.Copies[1], (CaptureRect{0, 0, 1024, 768}));
}

TEST_F(ProgramFixture, LaterLineKeepsThePreviousRectangle) {
  // /cb names no area, so the second job grabs the rectangle left by the first.
  RunScript("/l=10 /t=20 /w=30 /h=40\n/cb\n");
  ASSERT_EQ(desktop_.Copies.size(), 2u);
  EXPECT_EQ(desktop_.Copies[1], (CaptureRect{10, 20, 30, 40}));
}

TEST_F(ProgramFixture, VersionOnThirdLineStopsTheScript) {
  // /log and /keys take effect before /version ends the script, so both files exist, while the
  // last two lines are not run: the two copies come from lines one and two.
  EXPECT_EQ(RunScript("/full\n/wa\n/log=log.txt /keys=k.txt /version\n/full\n/full\n"), 0);
  EXPECT_EQ(desktop_.Copies.size(), 2u);
  ASSERT_EQ(desktop_.MessageBoxes.size(), 1u);
  EXPECT_EQ(desktop_.MessageBoxes[0].Caption, "Version Info");
  EXPECT_EQ(desktop_.MessageBoxes[0].Text.rfind("Glimmerstroke 3.0\n\r", 0), 0u);
  EXPECT_EQ(desktop_.MessageBoxes[0].Icon, MessageIcon::None);
  EXPECT_TRUE(PathExists("log.txt"));
  EXPECT_EQ(ReadFileBytes("k.txt"), "/log=log.txt\r\n/keys=k.txt\r\n/version\r\n");
}

TEST_F(ProgramFixture, OptionsAfterTheScriptPathHaveNoEffect) {
  // With a script given its lines alone count, so neither the /log nor the /version passed after
  // its path is seen.
  RunScript("/full\n", {"/log=log.txt", "/version"});
  EXPECT_EQ(desktop_.Copies.size(), 1u);
  EXPECT_TRUE(desktop_.MessageBoxes.empty());
  EXPECT_FALSE(PathExists("log.txt"));
}

TEST_F(ProgramFixture, FolderOrMissingFileMeansCommandLineMode) {
  // When the first argument is a folder or does not exist, the other arguments are read as options
  // and the word itself is dropped. Each of the two runs makes one capture, which gives the 2
  // below.
  ASSERT_TRUE(std::filesystem::create_directory("adir"));
  Run({"adir", "/log=log.txt", "/wa"});
  EXPECT_EQ(Log(), (Messages{kNoFile}));
  Run({"missing.txt", "/wa"});
  EXPECT_EQ(desktop_.Copies.size(), 2u);
}

TEST_F(ProgramFixture, NoOptionsCapturesTheWholeScreenAndSavesNothing) {
  // An empty command line does grab, unlike an empty first line of a script.
  EXPECT_EQ(Run({}), 0);
  ASSERT_EQ(desktop_.Copies.size(), 1u);
  EXPECT_EQ(desktop_.Copies[0], (CaptureRect{0, 0, 1024, 768}));
}

TEST_F(ProgramFixture, MegabyteScriptLine) {
  // 1 << 20 is 1048576 bytes of window name, and the log must hold it whole: the first message is
  // as long as the name plus the fixed words after it.
  RunScript("/log=log.txt /win=" + std::string(1 << 20, 'w') + "\n");
  const Messages log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].size(),
            (1u << 20) + std::string(" window not found. Please, check the name.").size());
}

// ---- Log file

TEST_F(ProgramFixture, EachLineNamingTheLogEmptiesIt) {
  RunScript("/log=log.txt /s=x /full\n/log=log.txt /i=x /full\n");
  EXPECT_EQ(Log(), (Messages{"Incorrect /i value. Set to default.", kNoFile}));
}

TEST_F(ProgramFixture, LineWithoutLogWritesNone) {
  // /log holds for its own line and is not carried over, so the bad /s of the second line goes
  // unrecorded.
  RunScript("/log=log.txt /full\n/s=x /full\n");
  EXPECT_EQ(Log(), (Messages{kNoFile}));
}

TEST_F(ProgramFixture, LogInMissingFolderIsOff) {
  // The quotes let the value hold a slash, which would otherwise start a new option in a script
  // line. The folder is not created for a log, and the status stays 0.
  EXPECT_EQ(RunScript("/log=\"nofolder/log.txt\" /full\n"), 0);
  EXPECT_FALSE(PathExists("nofolder"));
}

TEST_F(ProgramFixture, BareLogOrEmptyLogMeansNoLog) {
  RunScript("/log /full\n/log= /full\n");
  EXPECT_EQ(desktop_.Copies.size(), 2u);
}

TEST_F(ProgramFixture, MidnightLeavesTheTimeOut) {
  // Exactly 12:00:00 AM drops the time from the stamp and leaves the date and two blanks; one
  // second later the time is back, so whatever reads a log must accept both forms.
  desktop_.Now.tm_hour = desktop_.Now.tm_min = desktop_.Now.tm_sec = 0;
  RunScript("/log=log.txt /full\n");
  EXPECT_EQ(ReadFileBytes("log.txt"), std::string("6/19/2005  ") + kNoFile + "\r\n");
  desktop_.Now.tm_sec = 1;
  RunScript("/log=log.txt /full\n");
  EXPECT_EQ(ReadFileBytes("log.txt"), std::string("6/19/2005 12:00:01 AM  ") + kNoFile + "\r\n");
}

TEST_F(ProgramFixture, LogDeletedBetweenMessagesDoesNotEndTheRun) {
  ASSERT_TRUE(std::filesystem::create_directory("logs"));
  // The log is created, then its folder becomes unwritable before the job logs.
  RunScript("/log=\"logs/log.txt\" /keys=\"logs\" /full\n");
  // /keys names a folder, which cannot be written as a file, so the dump fails and logs its
  // message ahead of the capture's own; the capture still goes on.
  EXPECT_EQ(desktop_.Copies.size(), 1u);
  EXPECT_EQ(LogMessages("logs/log.txt", "6/19/2005 10:22:17 PM"),
            (Messages{"Failed to write /keys file. Please, check the file name.", kNoFile}));
}

// ---- Option dump, version, help

TEST_F(ProgramFixture, KeysDumpsEntriesInOrder) {
  // Entries are dumped as typed, one per CR LF line: the case of /FULL, the empty /file= and the
  // repeated /full all stay.
  Run({"/keys=k.txt", "/FULL", "/file=", "/win=a b", "/full"});
  EXPECT_EQ(ReadFileBytes("k.txt"), "/keys=k.txt\r\n/FULL\r\n/file=\r\n/win=a b\r\n/full\r\n");
}

TEST_F(ProgramFixture, KeysThatCannotBeWrittenIsLoggedAndReported) {
  // A dump that fails leaves the status at 0. The log gets fixed words, and Failures gets the path
  // and the reason as well.
  EXPECT_EQ(Run({"/log=log.txt", "/keys=no/such/folder/k.txt", "/full"}), 0);
  EXPECT_EQ(Log(), (Messages{"Failed to write /keys file. Please, check the file name.", kNoFile}));
  // The reason is the system's own text, which differs between platforms.
  const std::string want = "glim: failed to write /keys file no/such/folder/k.txt: ";
  ASSERT_EQ(desktop_.Failures.size(), 1u);
  EXPECT_EQ(desktop_.Failures[0].rfind(want, 0), 0u) << desktop_.Failures[0];
  EXPECT_GT(desktop_.Failures[0].size(), want.size()) << "no reason given";
}

TEST_F(ProgramFixture, VersionWinsOverHelp) {
  EXPECT_EQ(Run({"/v", "/help"}), 0);
  EXPECT_EQ(desktop_.MessageBoxes.size(), 1u);
  EXPECT_TRUE(desktop_.ShellOpened.empty());
  EXPECT_TRUE(desktop_.Copies.empty());
}

TEST_F(ProgramFixture, HelpOpensTheHelpFile) {
  // Must be set here: the next test leaves it alone and gets the warning box instead.
  desktop_.ShellOpenSucceeds = true;
  EXPECT_EQ(Run({"/?"}), 0);
  EXPECT_EQ(desktop_.ShellOpened, (std::vector<std::string>{desktop_.HelpFile}));
  EXPECT_TRUE(desktop_.MessageBoxes.empty());
  EXPECT_TRUE(desktop_.Copies.empty());
}

TEST_F(ProgramFixture, HelpThatCannotOpenShowsAWarning) {
  // /help ends the script even when the file cannot be opened, so /full on the next line grabs
  // nothing.
  EXPECT_EQ(RunScript("/help\n/full\n"), 0);
  ASSERT_EQ(desktop_.MessageBoxes.size(), 1u);
  EXPECT_EQ(desktop_.MessageBoxes[0].Text, "Can't open help file");
  EXPECT_EQ(desktop_.MessageBoxes[0].Caption, "Glimmerstroke");
  EXPECT_EQ(desktop_.MessageBoxes[0].Icon, MessageIcon::Warning);
  EXPECT_TRUE(desktop_.Copies.empty());
}

// With no display nobody could close a box: where the manual is, or that it
// is missing, and the usage go to standard output, and the run ends.
TEST_F(ProgramFixture, HelpWithoutADisplayPrintsTheManualsPathAndTheUsage) {
  desktop_.DisplayReachable = false;
  desktop_.HelpFile = dir_.Path() + "/glim.html";
  // The pass with the manual runs first and leaves the file that the second pass removes.
  for (const bool present : {true, false}) {
    if (present) WriteFileBytes("glim.html", "<html></html>");
    if (!present) std::remove("glim.html");
    desktop_.StandardOutput.clear();
    EXPECT_EQ(RunScript("/help\n/full\n"), 0);
    const std::string first = present ? "Manual: " + desktop_.HelpFile : "Can't open help file";
    EXPECT_EQ(desktop_.StandardOutput.substr(0, first.size() + 2), first + "\n\n");
    EXPECT_NE(desktop_.StandardOutput.find("/stdout"), std::string::npos);
    EXPECT_TRUE(desktop_.MessageBoxes.empty());
    EXPECT_TRUE(desktop_.ShellOpened.empty());
    EXPECT_TRUE(desktop_.Copies.empty());
  }
}

// ---- Extensions: delay, standard output, monitors, progress

TEST_F(ProgramFixture, DelayWaitsOnceBeforeTheFirstCapture) {
  EXPECT_EQ(Run({"/log=log.txt", "/full", "/delay=250", "/series=3", "/i=100"}), 0);
  EXPECT_EQ(desktop_.Pauses, (std::vector<int32_t>{250, 100, 100}));
  // A negative number, a word and a number beyond 32 bits each drop the delay altogether, without
  // any pause. Every run names /log again, so the log holds the messages of that run alone.
  for (const char* bad : {"/delay=-1", "/delay=soon", "/delay=99999999999"}) {
    desktop_.Pauses.clear();
    EXPECT_EQ(Run({"/log=log.txt", "/full", bad}), 0) << bad;
    EXPECT_TRUE(desktop_.Pauses.empty()) << bad;
    EXPECT_EQ(Log(), (Messages{"Incorrect /delay value. Set to default.", kNoFile})) << bad;
  }
}

TEST_F(ProgramFixture, StandardOutputGetsEachImageOfASeriesAndNoFile) {
  EXPECT_EQ(Run({"/l=0", "/t=0", "/w=5", "/h=3", "/fm=png", "/stdout", "/series=2", "/i=100",
                 "/file=unused.png"}),
            0);
  const std::string png = "\x89PNG\r\n\x1a\n";
  const std::string& out = desktop_.StandardOutput;
  ASSERT_EQ(out.substr(0, 8), png);
  // The search starts past the first signature, and the stream is cut in two at the second. Equal
  // halves show that nothing stands between or after the images.
  const size_t second = out.find(png, 8);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(out.substr(0, second), out.substr(second));  // the same pixels twice
  EXPECT_FALSE(PathExists("unused000.png"));
  EXPECT_FALSE(PathExists("unused001.png"));
  // BMP unless /format says otherwise; TIFF patches its header before it goes.
  desktop_.StandardOutput.clear();
  EXPECT_EQ(Run({"/l=0", "/t=0", "/w=5", "/h=3", "/stdout"}), 0);
  EXPECT_EQ(desktop_.StandardOutput.substr(0, 2), "BM");
  desktop_.StandardOutput.clear();
  EXPECT_EQ(Run({"/l=0", "/t=0", "/w=5", "/h=3", "/stdout", "/fm=tif"}), 0);
  WriteFileBytes("via-file.tif", "");
  // Standard output must get the same bytes as a file save of the same area. The .tif name selects
  // the format here, as no /fm is given.
  EXPECT_EQ(Run({"/l=0", "/t=0", "/w=5", "/h=3", "/file=via-file.tif"}), 0);
  EXPECT_EQ(desktop_.StandardOutput, ReadFileBytes("via-file.tif"));
}

TEST_F(ProgramFixture, StandardOutputRefusesATerminalAndReportsABrokenPipe) {
  desktop_.OutputIsTerminal = true;
  // The refusal comes before any byte goes out and fails the job. Failures gets the reason, while
  // the log says only that the save failed.
  EXPECT_EQ(Run({"/log=log.txt", "/full", "/stdout", "/fm=png"}), 1);
  EXPECT_TRUE(desktop_.StandardOutput.empty());
  EXPECT_EQ(desktop_.Failures,
            (std::vector<std::string>{"glim: refusing to write image data to a terminal"}));
  EXPECT_EQ(Log(), (Messages{"Failed to save PNG file standard output"}));
  // Cleared first, as the refusal would otherwise hide the broken pipe.
  desktop_.OutputIsTerminal = false;
  desktop_.OutputBroken = true;
  desktop_.Failures.clear();
  EXPECT_EQ(Run({"/full", "/stdout", "/fm=gif"}), 1);
  EXPECT_EQ(
      desktop_.Failures,
      (std::vector<std::string>{"glim: failed to save GIF file standard output: Broken pipe"}));
}

// The report names the format once, in the program's own words; the
// writer's reason follows without a format name of its own.
TEST_F(ProgramFixture, WriterFailureNamesTheFormatOnce) {
  // 70000 by 2 is 140000 pixels, far below the capture limit of 268435456 tested further down, so
  // the capture succeeds and the writer is what fails, on a side above 65535.
  desktop_.Screen = {70000, 2};
  EXPECT_EQ(Run({"/full", "/fm=tif", "/file=wide.tif"}), 1);
  EXPECT_EQ(desktop_.Failures,
            (std::vector<std::string>{"glim: failed to save TIF file wide.tif: a 70000x2 image "
                                      "has a side above 65535 pixels"}));
  EXPECT_FALSE(PathExists("wide.tif"));
}

TEST_F(ProgramFixture, MonitorTakesThePlaceOfTheScreenButNotOfAWindow) {
  // Monitors and windows are given as left, top, right, bottom, but a capture as left, top, width,
  // height: {0, 100, 512, 400} becomes {0, 100, 512, 300}. /monitor counts from 1, so with two
  // monitors 0 and 3 are refused and /full takes the screen.
  desktop_.Monitors = {{512, 0, 1024, 768}, {0, 100, 512, 400}};
  desktop_.Windows = {{"Editor", {10, 10, 110, 60}, {12, 30, 108, 58}, false}};
  struct Case {
    std::vector<std::string> args;
    CaptureRect want;
    Messages log;
  } cases[] = {
      {{"/monitor=1"}, {512, 0, 512, 768}, {kNoFile}},
      {{"/monitor=2", "/full"}, {0, 100, 512, 300}, {kNoFile}},
      {{"/monitor=2", "/l=1", "/t=2", "/w=3", "/h=4"}, {0, 100, 512, 300}, {kNoFile}},
      {{"/monitor=1", "/win=Editor"}, {10, 10, 100, 50}, {kNoFile}},
      {{"/monitor=3", "/full"},
       {0, 0, 1024, 768},
       {"Incorrect /monitor value. Set to default.", kNoFile}},
      {{"/monitor=0", "/full"},
       {0, 0, 1024, 768},
       {"Incorrect /monitor value. Set to default.", kNoFile}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "/log=log.txt");
    desktop_.Copies.clear();
    EXPECT_EQ(Run(args), 0) << args[1];
    ASSERT_EQ(desktop_.Copies.size(), 1u) << args[1];
    const CaptureRect& got = desktop_.Copies[0];
    EXPECT_EQ(std::vector<int32_t>({got.Left, got.Top, got.Width, got.Height}),
              std::vector<int32_t>({c.want.Left, c.want.Top, c.want.Width, c.want.Height}))
        << args[1];
    EXPECT_EQ(Log(), c.log) << args[1];
  }
}

// ---- Choosing the area with the mouse

AreaSelection Chosen(AreaSelection::Outcome result, ScreenBox box = {}, WindowId window = kNoWindow,
                     std::string problem = {}) {
  // Result decides which of the others counts in these tests: Box for Dragged and Pictured, Window
  // for Clicked, Problem for Failed. The defaults fill the rest.
  AreaSelection chosen;
  chosen.Result = result;
  chosen.Box = box;
  chosen.Window = window;
  chosen.Problem = std::move(problem);
  return chosen;
}

AreaSelection Dragged(ScreenBox box) { return Chosen(AreaSelection::Outcome::Dragged, box); }

std::vector<int32_t> RectValues(const CaptureRect& r) { return {r.Left, r.Top, r.Width, r.Height}; }

class SelectTest : public ProgramFixture {
 protected:
  // Clears what earlier runs in the same test recorded. What was set up stays, such as windows,
  // monitors and any answers left in Selections; ClipboardImages and StandardOutput are not
  // cleared either.
  void Forget() {
    desktop_.Copies.clear();
    desktop_.Pauses.clear();
    desktop_.Raised.clear();
    desktop_.SelectionsAsked.clear();
    desktop_.Failures.clear();
  }
  std::vector<std::vector<int32_t>> CopiedRects() const {
    std::vector<std::vector<int32_t>> rects;
    for (const CaptureRect& r : desktop_.Copies) rects.push_back(RectValues(r));
    return rects;
  }
};

TEST_F(SelectTest, TheDraggedRectangleIsAskedForAfterTheDelayAndWinsOverEveryOtherArea) {
  desktop_.Windows = {{"Editor", {10, 10, 110, 60}, {12, 30, 108, 58}, false}};
  // Window ids start at 1 in the order of the list, so this makes Editor the active window for the
  // /active line.
  desktop_.Foreground = 1;
  desktop_.Monitors = {{512, 0, 1024, 768}};
  const std::vector<std::vector<std::string>> lines = {
      {"/select"},
      {"/SELECT"},
      {"/sel", "/full"},
      {"/select", "/wa"},
      {"/select", "/active", "/client"},
      {"/select", "/win=Editor"},
      {"/select", "/monitor=1"},
      {"/select", "/l=1", "/t=2", "/w=3", "/h=4"},
  };
  for (const auto& line : lines) {
    Forget();
    // An answer is used up when it is given, and an empty list reads as a cancelled selection, so
    // each run needs its own.
    desktop_.Selections = {Dragged({100, 50, 420, 290})};
    std::vector<std::string> args = {"/log=log.txt", "/delay=250"};
    args.insert(args.end(), line.begin(), line.end());
    const std::string what = line.size() > 1 ? line[1] : line[0];
    EXPECT_EQ(Run(args), 0) << what;
    ASSERT_EQ(desktop_.SelectionsAsked.size(), 1u) << what;
    // SelectionsAsked notes how many pauses and copies had been made when the question came. One
    // pause and no copy prove the order: delay, question, capture.
    EXPECT_EQ(desktop_.SelectionsAsked[0].Pauses, 1u) << what << ": asked before the delay";
    EXPECT_EQ(desktop_.SelectionsAsked[0].Copies, 0u) << what;
    EXPECT_EQ(desktop_.Pauses, (std::vector<int32_t>{250})) << what;
    // Right minus left and bottom minus top: 420 - 100 = 320 and 290 - 50 = 240.
    EXPECT_EQ(CopiedRects(), (std::vector<std::vector<int32_t>>{{100, 50, 320, 240}})) << what;
    EXPECT_TRUE(desktop_.Raised.empty()) << what;
    EXPECT_EQ(Log(), (Messages{kNoFile})) << what;
  }
  // Without /select nothing is asked.
  Forget();
  // Only the bare option counts, so neither a value after it nor a longer word asks for a
  // selection.
  EXPECT_EQ(Run({"/full", "/sel=1", "/selection"}), 0);
  EXPECT_TRUE(desktop_.SelectionsAsked.empty());
}

TEST_F(SelectTest, AClickTakesTheWindowFrameOrItsClientAreaOrTheWholeScreen) {
  // Editor reaches 10 pixels over the left edge. Its frame from -10 to 110 is cut to start at 0
  // and is then 110 wide; its client area from -8 to 108 is cut the same way to 108.
  desktop_.Windows = {{"Editor", {-10, 5, 110, 60}, {-8, 25, 108, 58}, false},
                      {"Report", {300, 200, 500, 400}, {304, 230, 496, 396}, true}};
  struct Case {
    WindowId window;
    bool client;
    std::vector<int32_t> want;
  } cases[] = {
      {1, false, {0, 5, 110, 55}},       // clipped as an active window is
      {1, true, {0, 25, 108, 33}},       //
      {2, false, {300, 200, 200, 200}},  // maximized: still its own frame
      {2, true, {304, 230, 192, 166}},      {kNoWindow, false, {0, 0, 1024, 768}},
      {kNoWindow, true, {0, 0, 1024, 768}},
  };
  for (const auto& c : cases) {
    Forget();
    desktop_.Selections = {Chosen(AreaSelection::Outcome::Clicked, {}, c.window)};
    std::vector<std::string> args = {"/select"};
    if (c.client) args.push_back("/client");
    EXPECT_EQ(Run(args), 0) << c.window << " " << c.client;
    EXPECT_EQ(CopiedRects(), (std::vector<std::vector<int32_t>>{c.want}))
        << c.window << " " << c.client;
  }
}

TEST_F(SelectTest, CancelledOrFailedSavesNothingAndLeavesTheTargetAndTheClipboard) {
  struct Case {
    const char* name;
    std::vector<AreaSelection> answers;
    std::string failure;
    std::string log;
  } cases[] = {
      {"Cancelled", {}, "glim: selection cancelled", "Selection cancelled."},
      {"PointerHeld",
       {Chosen(AreaSelection::Outcome::Failed, {}, kNoWindow,
               "the pointer is held by another program")},
       "glim: the pointer is held by another program",
       "Selection failed: the pointer is held by another program"},
      {"WindowGone",
       {Chosen(AreaSelection::Outcome::Clicked, {}, 9)},
       "glim: the window chosen has gone",
       "Selection failed: the window chosen has gone"},
  };
  for (const auto& c : cases) {
    Forget();
    desktop_.ClipboardImages.clear();
    // The file exists before the run, so opening it for writing before the choice is made would
    // show as lost bytes.
    WriteFileBytes("a.png", "the earlier capture");
    desktop_.Selections = c.answers;
    EXPECT_EQ(Run({"/log=log.txt", "/select", "/cb", "/file=a.png"}), 1) << c.name;
    EXPECT_EQ(ReadFileBytes("a.png"), "the earlier capture") << c.name;
    EXPECT_TRUE(desktop_.ClipboardImages.empty()) << c.name;
    EXPECT_TRUE(desktop_.Copies.empty()) << c.name;
    EXPECT_EQ(desktop_.Failures, (std::vector<std::string>{c.failure})) << c.name;
    EXPECT_EQ(Log(), (Messages{c.log})) << c.name;
  }
  // The next line of a script still runs.
  Forget();
  desktop_.Selections.clear();
  // The status stays 1 although the second line succeeds: one failed job marks the whole script.
  EXPECT_EQ(RunScript("/select /file=a.png\n/full /file=b.png\n"), 1);
  EXPECT_EQ(ReadFileBytes("a.png"), "the earlier capture");
  EXPECT_TRUE(PathExists("b.png"));
}

TEST_F(SelectTest, ASeriesChoosesOnceUnlessTheDesktopTookThePicture) {
  // One answer serves three captures, since a dragged box can be grabbed again. A second question
  // would find no answer and cancel.
  desktop_.Selections = {Dragged({10, 20, 30, 40})};
  EXPECT_EQ(Run({"/select", "/series=3", "/i=100"}), 0);
  EXPECT_EQ(desktop_.SelectionsAsked.size(), 1u);
  EXPECT_EQ(CopiedRects(), (std::vector<std::vector<int32_t>>(3, {10, 20, 20, 20})));

  // The desktop's own chooser knows no place to capture again: it is asked
  // before each capture, after each pause.
  Forget();
  const AreaSelection pictured = Chosen(AreaSelection::Outcome::Pictured, {0, 0, 300, 200});
  desktop_.Selections = {pictured, pictured, pictured};
  EXPECT_EQ(Run({"/select", "/series=3", "/i=100"}), 0);
  ASSERT_EQ(desktop_.SelectionsAsked.size(), 3u);
  // Before capture i there have been i pauses and i copies, so the question comes after the pause
  // and just ahead of its own capture.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(desktop_.SelectionsAsked[i].Pauses, i);
    EXPECT_EQ(desktop_.SelectionsAsked[i].Copies, i);
  }
  EXPECT_EQ(CopiedRects(), (std::vector<std::vector<int32_t>>(3, {0, 0, 300, 200})));

  // Cancelled at the second capture: the first is kept, the job ends there.
  Forget();
  // With a single answer the second question comes back cancelled, and the status is 1 even though
  // p000.png was saved.
  desktop_.Selections = {pictured};
  EXPECT_EQ(Run({"/select", "/series=3", "/i=100", "/file=p.png"}), 1);
  EXPECT_EQ(desktop_.Copies.size(), 1u);
  EXPECT_TRUE(PathExists("p000.png"));
  EXPECT_FALSE(PathExists("p001.png"));
  EXPECT_EQ(desktop_.Failures, (std::vector<std::string>{"glim: selection cancelled"}));
}

TEST_F(SelectTest, EachScriptLineWithSelectAsksAgain) {
  // Three lines ask: /select, /sel and the empty one that repeats /sel. The plain area on line two
  // uses no answer, and /cr at the end grabs {5, 6, 30, 30} again without a question.
  desktop_.Selections = {Dragged({1, 2, 11, 12}), Dragged({3, 4, 23, 24}), Dragged({5, 6, 35, 36})};
  // The empty line repeats the job before it, choice included; the line
  // without any area takes the rectangle chosen last.
  EXPECT_EQ(RunScript("/select\n/l=0 /t=0 /w=5 /h=5\n/sel\n\n/cr\n"), 0);
  EXPECT_EQ(desktop_.SelectionsAsked.size(), 3u);
  EXPECT_EQ(CopiedRects(),
            (std::vector<std::vector<int32_t>>{
                {1, 2, 10, 10}, {0, 0, 5, 5}, {3, 4, 20, 20}, {5, 6, 30, 30}, {5, 6, 30, 30}}));
}

TEST_F(ProgramFixture, ProgressOfASeriesOnATerminalOnly) {
  EXPECT_EQ(Run({"/l=0", "/t=0", "/w=2", "/h=2", "/series=3", "/i=1500", "/file=p.png"}), 0);
  EXPECT_TRUE(desktop_.StandardError.empty());  // not a terminal
  // The runs above and below show that both a terminal and a series are needed, so the text
  // compared further down comes from the last run alone.
  desktop_.ErrorIsTerminal = true;
  EXPECT_EQ(Run({"/l=0", "/t=0", "/w=2", "/h=2", "/file=one.png"}), 0);
  EXPECT_TRUE(desktop_.StandardError.empty());  // a single capture
  EXPECT_EQ(Run({"/l=0", "/t=0", "/w=2", "/h=2", "/series=3", "/i=1500", "/file=p.png"}), 0);
  // ESC [K wipes the rest of the row and CR returns to its start, so each shot overwrites the one
  // before, even when its text is shorter, as the last one is. A line feed closes the series.
  EXPECT_EQ(desktop_.StandardError,
            "glim: shot 1 of 3, p000.png, next in 1.5 s\x1b[K\r"
            "glim: shot 2 of 3, p001.png, next in 1.5 s\x1b[K\r"
            "glim: shot 3 of 3, p002.png\x1b[K\n");
#ifndef _WIN32
  // A name from outside never commands the terminal, nor takes more than a
  // bounded part of a row. (Windows takes neither control characters nor a
  // path of this length in a file name: the save itself would fail there.)
  desktop_.StandardError.clear();
  // 240 keeps each folder name under the usual limit of 255 bytes, even with the 10 bytes of
  // escapes in front of the first. The path is 10 + 482 + 120 + 3 digits of the index + 4 for .png
  // = 619 bytes.
  const std::string n240(240, 'n');
  EXPECT_EQ(
      Run({"/l=0", "/t=0", "/w=2", "/h=2", "/series=2", "/i=100",
           "/file=\x1b[2J\x1b]0;x\x07" + n240 + "/" + n240 + "/" + std::string(120, 'n') + ".png"}),
      0);
  // 619 bytes, cut after 512: the escapes, two folders and 20 of the last 120.
  const std::string shown =
      "\\x1b[2J\\x1b]0;x\\x07" + n240 + "/" + n240 + "/" + std::string(20, 'n') + "... (619 bytes)";
  // The cut counts the bytes of the name before escaping: 10 + 482 + 20 = 512, where ESC counts as
  // one although it is shown as four characters.
  EXPECT_EQ(desktop_.StandardError, "glim: shot 1 of 2, " + shown + ", next in 0.1 s\x1b[K\r" +
                                        "glim: shot 2 of 2, " + shown + "\x1b[K\n");
#endif
}

// ---- Clipboard and filters

TEST_F(ProgramFixture, ClipboardGetsTheImageBeforeTheFilters) {
  Run({"/l=3", "/t=4", "/w=5", "/h=6", "/cb", "/invert"});
  ASSERT_EQ(desktop_.ClipboardImages.size(), 1u);
  const CaptureBitmap& copied = desktop_.ClipboardImages[0];
  ASSERT_EQ(copied.Width(), 5);
  ASSERT_EQ(copied.Height(), 6);
  // The last pixel (4, 5) of the 5x6 copy is screen pixel (3 + 4, 4 + 5) = (7, 9). Both corners
  // hold the screen's own values, so /invert had not touched the image when it was copied.
  EXPECT_EQ(copied.PixelAt(0, 0), desktop_.ScreenPixel(3, 4));
  EXPECT_EQ(copied.PixelAt(4, 5), desktop_.ScreenPixel(7, 9));
}

TEST_F(ProgramFixture, ClipboardFlagMustBeBare) {
  Run({"/full", "/cb=1"});
  EXPECT_TRUE(desktop_.ClipboardImages.empty());
}

TEST_F(ProgramFixture, ClipboardFailureDoesNotEndTheRun) {
  desktop_.ClipboardSucceeds = false;
  EXPECT_EQ(RunScript("/full /cb\n/wa\n"), 0);
  EXPECT_EQ(desktop_.Copies.size(), 2u);
}

// ---- Exit status

TEST_F(ProgramFixture, UnreachableDisplayFailsTheJobsThatNeedIt) {
  desktop_.DisplayReachable = false;
  // Each job fails on its own and reports, so the text stands twice. /keys is written before the
  // display is needed, which is why k.txt exists after a failed job.
  EXPECT_EQ(RunScript("/full /file=a.bmp\n/keys=k.txt /full\n"), 1);
  EXPECT_EQ(desktop_.Failures, (std::vector<std::string>{"glim: cannot open display :99",
                                                         "glim: cannot open display :99"}));
  EXPECT_FALSE(PathExists("a.bmp"));
  EXPECT_TRUE(PathExists("k.txt"));
}

TEST_F(ProgramFixture, DisplayLostInASeriesEndsThatJobOnly) {
  // The third copy fails, after the two pauses that followed the first and second, and the rest of
  // the five are given up. The display stays away, so the second line fails as well and adds the
  // second report.
  desktop_.CopiesBeforeDisplayLost = 2;
  EXPECT_EQ(RunScript("/log=log.txt /full /series=5\n/full /keys=k.txt\n"), 1);
  EXPECT_EQ(desktop_.Failures, (std::vector<std::string>{"glim: cannot open display :99",
                                                         "glim: cannot open display :99"}));
  EXPECT_EQ(desktop_.Copies.size(), 2u);
  EXPECT_EQ(desktop_.Pauses, (std::vector<int32_t>{1000, 1000}));
  EXPECT_EQ(Log(), (Messages{kNoFile, kNoFile}));
  EXPECT_TRUE(PathExists("k.txt"));  // the next line still ran
}

TEST_F(ProgramFixture, VersionNeedsNoDisplay) {
  desktop_.DisplayReachable = false;
  // Unlike /help, which prints to standard output when no display is there, the version still goes
  // to a message box.
  EXPECT_EQ(Run({"/version"}), 0);
  EXPECT_EQ(desktop_.MessageBoxes.size(), 1u);
}

TEST_F(ProgramFixture, FolderThatCannotBeMadeFailsTheRunButNotTheSeries) {
  // A plain file stands where the path needs a folder, so sub cannot be made inside it. The series
  // goes on: both captures are taken and each logs its own failure, but the status ends as 1.
  WriteFileBytes("blocker", "a file where a folder should be");
  EXPECT_EQ(Run({"/log=log.txt", "/full", "/series=2", "/file=" + Native("blocker/sub/a.bmp")}), 1);
  const std::string folder = dir_.Path() + Native("/blocker/sub/");
  EXPECT_EQ(Log(), (Messages{"Failed to locate or create folder " + folder,
                             "Failed to locate or create folder " + folder}));
  EXPECT_EQ(desktop_.Copies.size(), 2u);
}

// ---- Captures of no pixels

struct EmptyCaptureCase {
  const char* name;
  ScreenSize screen;
  std::string line;
  // Must be the name that line gives to /file: it is looked for in the report and used to read the
  // result.
  std::string file;
  size_t bytes;  // the empty image as its format writes it
  std::string why;
};

class EmptyCaptureTest : public ProgramFixture,
                         public ::testing::WithParamInterface<EmptyCaptureCase> {};

// The empty file is written as always, but the run reports what went wrong.
TEST_P(EmptyCaptureTest, IsAFailureThatSaysWhy) {
  const EmptyCaptureCase& c = GetParam();
  desktop_.Screen = c.screen;
  desktop_.Windows = {{"Editor", {10, 10, 110, 60}, {12, 30, 108, 58}, false}};
  // With no foreground window /active finds nothing, although Editor exists.
  desktop_.Foreground = kNoWindow;
  EXPECT_EQ(RunScript(c.line + " /log=log.txt\n"), 1);
  EXPECT_EQ(desktop_.Failures,
            (std::vector<std::string>{"glim: nothing captured for " + c.file + ": " + c.why}));
  EXPECT_EQ(ReadFileBytes(c.file).size(), c.bytes);
  // The reports in Failures begin with "glim:", and none of them may slip into the log.
  for (const auto& line : Log()) EXPECT_EQ(line.find("glim"), std::string::npos) << line;
}

// 30000 x 16384 is 491520000 pixels, above the limit of 268435456, so that screen gives an empty
// image. An empty BMP is 0 bytes long, whereas PNG and GIF still write 68 and 14 bytes.
const EmptyCaptureCase kEmptyCaptureCases[] = {
    {"WindowNotFound",
     {1024, 768},
     "/win=NoSuchWindow /file=x.png",
     "x.png",
     68,
     "window \"NoSuchWindow\" not found"},
    {"NoActiveWindow", {1024, 768}, "/active /file=y.gif", "y.gif", 14, "no active window"},
    {"ScreenAboveThePixelLimit",
     {30000, 16384},
     "/full /file=z.bmp",
     "z.bmp",
     0,
     "the capture of 30000x16384 pixels is larger than the limit of 268435456 pixels"},
};
INSTANTIATE_TEST_SUITE_P(Cases, EmptyCaptureTest, ::testing::ValuesIn(kEmptyCaptureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramFixture, AWindowNotFoundOnALaterLineKeepsTheRectangleAndSucceeds) {
  // The first line leaves an 8x8 rectangle, and the second falls back to it when the window is
  // missing, so the capture is not empty. On a first line the same options fail, as in the cases
  // above.
  EXPECT_EQ(RunScript("/l=0 /t=0 /w=8 /h=8\n/win=NoSuchWindow /file=x.png\n"), 0);
  EXPECT_TRUE(desktop_.Failures.empty());
  EXPECT_EQ(desktop_.Copies.size(), 2u);
}

TEST_F(ProgramFixture, AnEmptyCaptureWithoutAFileNameIsNoFailure) {
  // The empty first line leaves no rectangle to fall back to, so this capture is empty. Without
  // /file it is not a failure, and the status stays 0.
  EXPECT_EQ(RunScript("\n/win=NoSuchWindow\n"), 0);
  EXPECT_TRUE(desktop_.Failures.empty());
}

// ---- Any bytes

TEST_F(ProgramFixture, RandomCommandLinesAndScriptsEndNormally) {
  // The fixed seed gives the same inputs on every platform, since the standard fixes the output of
  // mt19937 and the code takes remainders instead of using a library distribution. One more or one
  // fewer call of rng changes the inputs after it.
  std::mt19937 rng(11);
  // No double quote: values then never hold "/", so every path stays in the test folder.
  static const char kBytes[] =
      "/=/ \t\r\n\x1a\x00"
      "abfilogkeyswinxs0123456789$-+.";
  // The array holds a NUL byte, so its length comes from sizeof, less the closing NUL; as a C
  // string it would end at \x00. The literal is split there because the a and b that follow would
  // be read as more hex digits.
  const std::string alphabet(kBytes, sizeof kBytes - 1);
  const char* words[] = {"/file=", "/log=", "/keys=", "/series=", "/s=",   "/index=",
                         "/i=1",   "/win=", "/left=", "/w=",      "/date", "/time",
                         "/del=",  "/sep=", "/fm=",   "/bpp=",    "/pt=",  "/c=",
                         "/d=",    "/cb",   "/inv",   "/gs",      "/cr"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int parts = static_cast<int>(rng() % 12);
    for (int i = 0; i < parts; ++i) {
      // About half of the parts start with an option word, and up to 7 stray bytes follow, so
      // plausible options are mixed with junk. No parts at all give an empty text.
      if (rng() % 2) text += words[rng() % (sizeof words / sizeof *words)];
      const int length = static_cast<int>(rng() % 8);
      for (int k = 0; k < length; ++k) text += alphabet[rng() % alphabet.size()];
    }
    // A long series ends when the display goes away after a few captures.
    desktop_.Screen = ScreenSize{64, 48};
    // Set again in each round, so that no round depends on how the one before ended.
    desktop_.DisplayReachable = true;
    desktop_.Copies.clear();
    desktop_.CopiesBeforeDisplayLost = 20;
    // What a run prints to standard error is caught to stay out of the test's output. gtest allows
    // one such capture at a time, so the Get call below must follow in every round.
    testing::internal::CaptureStderr();
    const int status = round % 2 ? RunScript(text) : Run({text});
    testing::internal::GetCapturedStderr();
    // PrintToString escapes control bytes, so a failing input can be read and copied from the
    // message.
    EXPECT_TRUE(status == 0 || status == 1) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace glim
