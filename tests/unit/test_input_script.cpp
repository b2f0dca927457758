// Input scripts: the text format of the buttons of every pass, the player that
// hands them out pass by pass and the recorder that writes them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "harness/input_script.h"
#include "support/case_name.h"
#include "support/error_text.h"
#include "support/run.h"

namespace {

// Tests input scripts from both ends: text parsed into runs of a count and a button mask, a player
// that hands out one mask per pass, and a recorder that turns masks back into text. The recorder
// tests share one list of steps and one expected text, and use the parser to judge what is in the
// file after each step. The full-disk test learns from a child's exit code how many passes were
// stored. Later tests give the reader long, binary and cut-up text. A button's bit number is also
// its number in a script, so 14 means X.
constexpr uint32_t kUp = 1u << 0, kLeft = 1u << 2, kDown = 1u << 4, kRight = 1u << 6, kStart = 1u << 8,
                   kSelect = 1u << 9, kX = 1u << 14;

// The buttons of the first n passes, expanded from the runs.
std::vector<uint32_t> Passes(const InputScript& script, int n) {
  InputPlayer player(&script);
  std::vector<uint32_t> passes;
  // The player is not asked how much is left: past the last run it gives 0, so n may be larger
  // than the script's total.
  for (int i = 0; i < n; ++i) passes.push_back(player.Next());
  return passes;
}

struct GoodCase {
  const char* text;
  std::vector<InputRun> runs;
};

// gtest finds this by the argument's type and prints the text, quoted and escaped, when a case
// fails. Without it the struct would be shown as raw bytes.
void PrintTo(const GoodCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.text)); }

class GoodScripts : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodScripts, ParseToTheirRuns) {
  InputScript script;
  Error error;
  ASSERT_TRUE(ParseInputScript(GetParam().text, "s.txt", &script, &error)) << error;
  const std::vector<InputRun>& want = GetParam().runs;
  ASSERT_EQ(script.runs.size(), want.size());
  // The total is added up from the table, apart from the parser's own count: runs of 2 and 1 must
  // give total_passes 3.
  long long total = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(script.runs[i].count, want[i].count) << "run " << i;
    EXPECT_EQ(script.runs[i].mask, want[i].mask) << "run " << i;
    total += want[i].count;
  }
  EXPECT_EQ(script.total_passes, total);
}

// Names are read in any case and may be mixed with bit numbers: "1 0+4" is 1<<0 | 1<<4, UP and
// DOWN. A button named twice counts once, leading zeros leave a count decimal (007 is 7), tabs and
// carriage returns are white space, and the last line needs no line break. A script with no passes
// at all is still a good one.
INSTANTIATE_TEST_SUITE_P(
    Table, GoodScripts,
    ::testing::Values(
        GoodCase{"5 -\n", {{5, 0}}}, GoodCase{"3 UP", {{3, kUp}}},
        GoodCase{"1 UP+LEFT+DOWN+RIGHT+START+SELECT+X\n", {{1, kUp | kLeft | kDown | kRight | kStart | kSelect | kX}}},
        GoodCase{"2 left+x\n1 Start+sElEcT\n", {{2, kLeft | kX}, {1, kStart | kSelect}}},
        GoodCase{"4 14\n1 0+4\n2 2+6+8+9\n", {{4, kX}, {1, kUp | kDown}, {2, kLeft | kRight | kStart | kSelect}}},
        GoodCase{"1 RIGHT+14\n", {{1, kRight | kX}}}, GoodCase{"1 X+X\n", {{1, kX}}},
        GoodCase{"# a comment\n\n   \n2 DOWN   # held down\n#3 UP\n", {{2, kDown}}},
        GoodCase{"\t7\t RIGHT  \r\n1 -\r\n", {{7, kRight}, {1, 0}}}, GoodCase{"007 X", {{7, kX}}}, GoodCase{"", {}},
        GoodCase{"# nothing but a comment", {}}),
    [](const ::testing::TestParamInfo<GoodCase>& i) { return CaseText(i.param.text); });

struct BadCase {
  const char* text;
  int line;
  const char* quoted;  // the reason must quote this
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.text)); }

class BadScripts : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadScripts, NameTheFileTheLineAndTheReason) {
  InputScript script;
  Error error;
  ASSERT_FALSE(ParseInputScript(GetParam().text, "dir/s.txt", &script, &error));
  std::string prefix = "dir/s.txt:" + std::to_string(GetParam().line) + ": ";
  // rfind from position 0 can match only at the very start, which makes this a test for how the
  // text begins.
  ASSERT_EQ(Text(error).rfind(prefix, 0), 0u) << error;
  EXPECT_GT(Text(error).size(), prefix.size()) << "no reason given";
  // The search starts behind the prefix, so the quoted text has to come from the reason and not
  // from the file name or line number.
  EXPECT_NE(Text(error).find(GetParam().quoted, prefix.size()), std::string::npos) << error;
  EXPECT_EQ(Text(error).find('\n'), std::string::npos) << error;
}

// The rules behind the table: a count is digits only and above zero, just one word of buttons
// follows it, a + needs a button on both sides, and - stands alone, so "1 -+X" is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, BadScripts,
    ::testing::Values(BadCase{"0 X", 1, "0"}, BadCase{"1 X\n-1 X", 2, "-1"}, BadCase{"abc X", 1, "abc"},
                      BadCase{"1.5 X", 1, "1.5"}, BadCase{"+3 X", 1, "+3"}, BadCase{"3 FIRE", 1, "FIRE"},
                      BadCase{"# c\n\n2 X\n1 UP+JUMP", 4, "JUMP"}, BadCase{"1 -+X", 1, "-"}, BadCase{"5", 1, "5"},
                      BadCase{"5   # only a count", 1, "5"}, BadCase{"5 X Y", 1, "Y"}, BadCase{"5 X 3", 1, "3"},
                      BadCase{"1 UP++X", 1, "UP++X"}, BadCase{"1 +X", 1, "+X"}, BadCase{"1 X+", 1, "X+"}),
    [](const ::testing::TestParamInfo<BadCase>& i) { return CaseText(i.param.text); });

TEST(InputScriptFile, UnreadableFileIsNamed) {
  InputScript script;
  Error error;
  EXPECT_FALSE(LoadInputScript("/nonexistent/dir/input.txt", &script, &error));
  EXPECT_EQ(Text(error).rfind("cannot read /nonexistent/dir/input.txt: ", 0), 0u) << error;
}

TEST(InputScriptFile, ErrorsNameTheFileAsGiven) {
  TempDir dir;
  WriteText(dir.File("in.txt"), "2 X\n\n1 LEFT RIGHT\n");
  InputScript script;
  Error error;
  EXPECT_FALSE(LoadInputScript(dir.File("in.txt").c_str(), &script, &error));
  EXPECT_EQ(Text(error).rfind(dir.File("in.txt") + ":3: ", 0), 0u) << error;
}

TEST(InputPlayer, PassKGetsTheKthPassAndNothingAfterTheEnd) {
  InputScript script;
  Error error;
  ASSERT_TRUE(ParseInputScript("2 UP\n1 -\n3 X+LEFT\n1 START\n", "s", &script, &error)) << error;
  // Runs of 2, 1, 3 and 1 make seven passes; the last three zeros are asked for after the end.
  std::vector<uint32_t> want = {kUp, kUp, 0, kX | kLeft, kX | kLeft, kX | kLeft, kStart, 0, 0, 0};
  EXPECT_EQ(Passes(script, 10), want);
}

TEST(InputPlayer, EmptyScriptHoldsNothing) {
  InputScript script;
  Error error;
  ASSERT_TRUE(ParseInputScript("# no passes\n", "s", &script, &error)) << error;
  EXPECT_EQ(Passes(script, 3), (std::vector<uint32_t>{0, 0, 0}));
}

// The buttons a script gives its passes, one entry per pass.
std::vector<uint32_t> AllPasses(const InputScript& script) {
  std::vector<uint32_t> passes;
  // Expands the runs without InputPlayer, so that recorder and reader are judged apart from it. It
  // also makes scripts equal when one splits a run in two, as a comment inside a run does.
  for (const InputRun& run : script.runs) passes.insert(passes.end(), static_cast<size_t>(run.count), run.mask);
  return passes;
}

// A recording's steps: a pass with these buttons, or a comment.
struct Step {
  uint32_t mask;
  // Null makes the step a pass. With a text the step is a comment and its mask is not used.
  const char* comment = nullptr;
};

// Runs that grow a digit (9 to 10, 99 to 100), change buttons after one pass,
// and a comment in the middle of a run and between two runs.
std::vector<Step> RecordedSteps() {
  std::vector<Step> steps;
  for (int i = 0; i < 12; ++i) steps.push_back({0});
  steps.push_back({kUp});
  steps.push_back({kUp | kDown});
  for (int i = 0; i < 101; ++i) steps.push_back({kX});
  steps.push_back({kLeft | kX});
  steps.push_back({kRight});
  steps.push_back({kRight});
  // The check carries its own pass number, 120, though only 118 passes have been recorded when it
  // is written. It falls inside the run of RIGHT passes and cuts it in two.
  steps.push_back({0, "check 120 00ff"});
  steps.push_back({kRight});
  steps.push_back({kStart});
  steps.push_back({0, "a note between runs"});
  steps.push_back({kSelect | kUp});
  return steps;
}

// Buttons are written from the lowest bit up, so kSelect | kUp reads UP+SELECT. The three RIGHT
// passes stand as 2 and 1 because the comment has to keep its place between them.
const char kRecordedText[] =
    "# Korvo Zap input recording: COUNT BUTTONS per line\n"
    "12 -\n"
    "1 UP\n"
    "1 UP+DOWN\n"
    "101 X\n"
    "1 LEFT+X\n"
    "2 RIGHT\n"
    "# check 120 00ff\n"
    "1 RIGHT\n"
    "1 START\n"
    "# a note between runs\n"
    "1 UP+SELECT\n";

// After every pass and every comment the file is a whole script holding
// exactly the passes recorded so far: what a crash at that moment leaves.
TEST(InputRecorder, TheFileIsAWholeScriptAfterEveryPass) {
  TempDir dir;
  std::string path = dir.File("rec.txt");
  Error error;
  InputRecorder recorder;
  ASSERT_TRUE(recorder.Open(path.c_str())) << recorder.Reason();
  std::vector<uint32_t> so_far;
  for (const Step& step : RecordedSteps()) {
    if (step.comment) {
      ASSERT_TRUE(recorder.Comment(step.comment)) << recorder.Reason();
    } else {
      ASSERT_TRUE(recorder.Add(step.mask)) << recorder.Reason();
      so_far.push_back(step.mask);
    }
    // The file is read while the recorder still has it open, so a pass kept back in a buffer of
    // the process would be missing here and fail the comparison below.
    std::string text = ReadText(path);
    ASSERT_EQ(text.back(), '\n') << text;
    InputScript script;
    ASSERT_TRUE(ParseInputScript(text, "rec.txt", &script, &error)) << error << "\n" << text;
    ASSERT_EQ(AllPasses(script), so_far) << text;
  }
  ASSERT_TRUE(recorder.Close()) << recorder.Reason();
  EXPECT_EQ(ReadText(path), kRecordedText);
  InputScript script;
  ASSERT_TRUE(LoadInputScript(path.c_str(), &script, &error)) << error;
  // A comment that begins with "check" is data to the parser, while the header and the plain note
  // are skipped: one check comes out of three comments.
  ASSERT_EQ(script.checks.size(), 1u);
  EXPECT_EQ(script.checks[0].pass, 120);
}

// Reads what is in the pipe now, without waiting.
std::string Drain(int fd) {
  std::string text;
  // The pipe is opened with O_NONBLOCK: read gives -1 when it is empty and 0 when no writer is
  // left, and both end the loop. On a blocking pipe this would hang for as long as the recorder
  // holds the write end.
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// A pipe cannot be written back into: each run's line goes out whole when the
// run ends, and the whole recording is the same text as in a file.
TEST(InputRecorder, IntoAPipeEachRunIsWrittenWhenItEnds) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  InputRecorder recorder;
  ASSERT_TRUE(recorder.Open(("/dev/fd/" + std::to_string(fds[1])).c_str())) << recorder.Reason();
  // Opening /dev/fd/N gave the recorder a write end of its own, so the test's can go. Once the
  // recorder closes too, the pipe has no writer left.
  close(fds[1]);
  std::string text = Drain(fds[0]);
  EXPECT_EQ(text, "# Korvo Zap input recording: COUNT BUTTONS per line\n");
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(recorder.Add(0));
  text += Drain(fds[0]);
  EXPECT_EQ(text.find("12 -"), std::string::npos) << "the run under way is written only when it ends";
  // The change of buttons ends the idle run and sends its line.
  ASSERT_TRUE(recorder.Add(kUp));
  text += Drain(fds[0]);
  // The UP pass is itself a run under way and still held back, so the text ends with the five
  // bytes of the idle run's line.
  EXPECT_EQ(text.substr(text.size() - 5), "12 -\n");
  // The rest of the steps, from the UP pass already added.
  std::vector<Step> steps = RecordedSteps();
  // Steps 0 to 11 are the idle passes and step 12 is the UP pass, all added above; 13 is UP+DOWN.
  for (size_t i = 13; i < steps.size(); ++i) {
    ASSERT_TRUE(steps[i].comment ? recorder.Comment(steps[i].comment) : recorder.Add(steps[i].mask));
  }
  ASSERT_TRUE(recorder.Close()) << recorder.Reason() << ": a pipe needs no syncing";
  // Close ends the last run, so its line can be read only now.
  text += Drain(fds[0]);
  close(fds[0]);
  EXPECT_EQ(text, kRecordedText);
}

struct OpenFailure {
  const char* path;
  const char* reason;
};

TEST(InputRecorder, AFileThatCannotBeWrittenIsRefusedWithTheReason) {
  // /dev/full can be opened but fails every write with a full disk, so Open can refuse it only if
  // it writes the header at once and looks at the result.
  const OpenFailure cases[] = {
      {"/nonexistent/dir/rec.txt", "No such file or directory"},
      {"/dev/full", "No space left on device"},
  };
  for (const OpenFailure& c : cases) {
    InputRecorder recorder;
    EXPECT_FALSE(recorder.Open(c.path)) << c.path;
    EXPECT_STREQ(recorder.Reason(), c.reason) << c.path;
    EXPECT_FALSE(recorder.IsOpen());
    EXPECT_TRUE(recorder.Add(0)) << "a closed recorder has nothing to write";
  }
}

// A disk that fills up at any byte: the first write that fails closes the
// recorder, and the file keeps whole lines with every pass recorded before
// (a line half rewritten is put back as it was). The file size limit
// (RLIMIT_FSIZE) stands in for the full disk, in a child process.
TEST(InputRecorder, AFailedWriteLeavesTheFileAsItWasBeforeThatPass) {
  const std::vector<Step> steps = RecordedSteps();
  // The length of the finished file, without the array's closing zero. The loop stops one byte
  // short of it, so each child must meet a write that fails.
  const size_t whole = sizeof kRecordedText - 1;
  // The header line is 52 bytes long: limits 40 to 51 cut it short and end in exit code 200, and
  // from 52 on the failure comes in a later write.
  for (size_t limit = 40; limit < whole; ++limit) {
    TempDir dir;
    std::string path = dir.File("rec.txt");
    // The limit holds for the whole process and, with its hard value lowered too, an ordinary
    // process cannot raise it again. Each limit therefore gets a child of its own.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Left alone, this signal would kill the child at the limit. Ignored, the write fails with
      // "File too large" and the recorder can deal with it.
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      // _exit skips the exit handlers and the unwritten buffers the child has copied from the test
      // program.
      if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(250);
      InputRecorder recorder;
      // The exit code is all that reaches the parent: up to 121 it is the number of passes stored,
      // 199 means no write failed, 200 that Open was refused at the limit, and 250 and above that
      // something else went wrong. More than 198 passes in the steps would run into the other
      // codes.
      if (!recorder.Open(path.c_str())) _exit(std::strcmp(recorder.Reason(), "File too large") == 0 ? 200 : 251);
      int passes = 0;
      for (const Step& step : steps) {
        bool ok = step.comment ? recorder.Comment(step.comment) : recorder.Add(step.mask);
        if (!ok) _exit(std::strcmp(recorder.Reason(), "File too large") == 0 ? passes : 252);
        // A closed recorder answers true to Add without writing, so a pass counts only while the
        // recorder is open.
        if (recorder.IsOpen() && !step.comment) ++passes;
      }
      _exit(recorder.Close() ? 199 : 253);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    int code = WEXITSTATUS(status);
    ASSERT_LT(code, 250) << "limit " << limit << ": the child failed otherwise (" << code << ")";
    std::string text = ReadText(path);
    if (code == 200) {
      EXPECT_EQ(text, "") << "limit " << limit << ": a header cut short is taken back";
      continue;
    }
    ASSERT_NE(code, 199) << "limit " << limit << ": no write failed";
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "limit " << limit << ":\n" << text;
    InputScript script;
    Error error;
    ASSERT_TRUE(ParseInputScript(text, "rec.txt", &script, &error)) << error;
    // At limit 56 the header and the line "9 -" just fit. The tenth pass needs one byte more for
    // "10 -", so the child exits with 9 and the file must still hold nine passes.
    EXPECT_EQ(script.total_passes, code) << "limit " << limit << ":\n" << text;
  }
}

// ---- long and hostile text ------------------------------------------------------

TEST(QuoteScriptText, QuotesShortTextAsItIsAndCutsLongTextAfter60Characters) {
  const std::string sixty(60, 'a');
  const std::string huge(3 << 20, 'b');
  // The 60 characters are counted after escaping: behind 58 c's, \x01 would take four more and end
  // at 62. Bytes outside plain ASCII are escaped one by one, even where two of them form one UTF-8
  // letter. The bytes E2 80 A6 are the ellipsis that marks a cut.
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"FIRE", "'FIRE'"},
      {"", "''"},
      {sixty, "'" + sixty + "'"},
      {sixty + "z", "'" + sixty + "\xE2\x80\xA6'"},
      {huge, "'" + std::string(60, 'b') + "\xE2\x80\xA6'"},
      {std::string("a\tb\x01\x7F\xC3\xA9", 7), "'a\\tb\\x01\\x7F\\xC3\\xA9'"},
      {std::string("\0\0", 2), "'\\x00\\x00'"},
      // An escape that would go past the 60th character is left out whole.
      {std::string(58, 'c') + "\x01", "'" + std::string(58, 'c') + "\xE2\x80\xA6'"},
  };
  // The length goes along with the pointer because the text may hold zero bytes.
  for (const auto& c : cases) EXPECT_EQ(QuoteScriptText(c.text.data(), c.text.size()), c.quoted);
}

TEST(InputScriptReader, ALineLongerThan4096BytesIsRefusedAndQuotedShort) {
  InputScript script;
  Error error;
  // Three characters and 4093 spaces make exactly 4096 bytes, the longest line allowed; its line
  // break is not counted.
  std::string longest = "1 -" + std::string(kMaxScriptLine - 3, ' ');
  EXPECT_TRUE(ParseInputScript("2 X\n" + longest + "\n", "s.txt", &script, &error)) << error;
  EXPECT_EQ(script.total_passes, 3);
  std::string huge = "2 X\n1 " + std::string(3 << 20, 'X') + "\n";
  ASSERT_FALSE(ParseInputScript(huge, "s.txt", &script, &error));
  // "1 " and 58 X's fill the 60 characters of the quote.
  EXPECT_EQ(Text(error), "s.txt:2: the line is longer than 4096 bytes: '1 " + std::string(58, 'X') + "\xE2\x80\xA6'");
  // One space more makes 4097 bytes, refused even though no line break ends the line.
  ASSERT_FALSE(ParseInputScript("2 X\n" + longest + " ", "s.txt", &script, &error));
  EXPECT_EQ(Text(error).rfind("s.txt:2: the line is longer than 4096 bytes: '1 -", 0), 0u) << error;
}

TEST(InputScriptReader, BadWordsAreQuotedShort) {
  InputScript script;
  Error error;
  ASSERT_FALSE(ParseInputScript("1 UP+" + std::string(1000, 'Q') + "\n", "s.txt", &script, &error));
  // Only the unknown word is quoted, without the UP+ before it.
  EXPECT_EQ(Text(error), "s.txt:1: unknown button '" + std::string(60, 'Q') + "\xE2\x80\xA6'");
  ASSERT_FALSE(ParseInputScript(std::string("1 X\n\x01\x02 X\n", 9), "s.txt", &script, &error));
  EXPECT_EQ(Text(error), "s.txt:2: bad pass count '\\x01\\x02'");
}

TEST(InputScriptReader, AScriptLargerThanTheLimitIsRefused) {
  // Lines of white space: nothing to keep, only bytes.
  const std::string blank = std::string(kMaxScriptLine - 1, ' ') + "\n";
  std::string text;
  text.reserve(static_cast<size_t>(kMaxScriptBytes) + 1);
  while (text.size() + 2 * blank.size() <= static_cast<size_t>(kMaxScriptBytes)) text += blank;
  text += "1 X";
  // The last line is filled up with spaces to one byte below the limit, and the line break then
  // brings the script to exactly kMaxScriptBytes, which is still accepted.
  text.resize(static_cast<size_t>(kMaxScriptBytes) - 1, ' ');
  text += "\n";
  InputScript script;
  Error error;
  ASSERT_TRUE(ParseInputScript(text, "s.txt", &script, &error)) << error;
  EXPECT_EQ(script.total_passes, 1);
  // One byte over the limit. It starts a new line, and as each line before it is kMaxScriptLine
  // bytes long with its line break, that line's number is the quotient plus one.
  text += "1";
  ASSERT_FALSE(ParseInputScript(text, "s.txt", &script, &error));
  EXPECT_EQ(Text(error), "s.txt:" + std::to_string(kMaxScriptBytes / kMaxScriptLine + 1) +
                             ": the script goes on past 16 MiB, more than an input script may hold");
}

// Fed piece by piece, cut anywhere, a script reads as it does whole; the
// first bad line is reported as soon as it has come.
TEST(InputScriptReader, PiecesCutAnywhereReadAsTheWhole) {
  const std::string text =
      "# recorded by korvozap 1.0.0 build 0123456789ab\n2 UP\n\n# check 60 1a\n  7 LEFT+X # note\r\n1 -\n3 START";
  InputScript whole;
  Error error;
  ASSERT_TRUE(ParseInputScript(text, "s", &whole, &error)) << error;
  // From one byte at a time up to the whole text in one call, so cuts fall inside counts, names,
  // comments and the \r\n pair. The last line has no line break and is complete only when Finish
  // is called.
  for (size_t piece = 1; piece <= text.size(); ++piece) {
    InputScript script;
    InputScriptReader reader("s", &script);
    for (size_t at = 0; at < text.size(); at += piece) {
      ASSERT_TRUE(reader.Feed(text.data() + at, std::min(piece, text.size() - at), &error)) << error;
    }
    ASSERT_TRUE(reader.Finish(&error)) << error;
    EXPECT_EQ(AllPasses(script), AllPasses(whole)) << "pieces of " << piece;
    EXPECT_EQ(script.recorded_by, whole.recorded_by);
    ASSERT_EQ(script.checks.size(), 1u);
    // The number after the pass is read as hexadecimal: "1a" is 26.
    EXPECT_EQ(script.checks[0].checksum, 0x1au);
  }
  InputScript script;
  InputScriptReader reader("s", &script);
  // "2 FI" is not an error yet, since more of the word may come. The line break in the next piece
  // completes it, and Feed itself reports it without waiting for Finish.
  EXPECT_TRUE(reader.Feed("1 X\n2 FI", 8, &error));
  EXPECT_FALSE(reader.Feed("RE\n", 3, &error));
  EXPECT_EQ(Text(error), "s:2: unknown button 'FIRE'");
}

TEST(InputScriptFile, AFolderIsRefused) {
  TempDir dir;
  InputScript script;
  Error error;
  EXPECT_FALSE(LoadInputScript(dir.path().c_str(), &script, &error));
  // A folder can be opened for reading and only the read fails, so the loader has to report errors
  // from both steps.
  EXPECT_EQ(Text(error), "cannot read " + dir.path() + ": Is a directory");
}

}  // namespace
