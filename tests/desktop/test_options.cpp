// The desktop's options: the window's scale, full screen, the pacing log,
// the version, and a help that lists the controls.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness/build_id.h"
#include "shell/options.h"
#include "support/error_text.h"
#include "support/run.h"

namespace {

// Checks the command line from two sides: Parse calls ParseOptions inside the test process and the
// tests inspect the Options and Error it fills in, while the RunGame tests judge a whole run by
// its exit status, output and files. The help text is read both ways, from a run for its contents
// and from Usage for its order. Parse puts the program name in front and hands over pointers into
// its own copy of the arguments, which are gone once it returns.
ParseResult Parse(std::vector<std::string> args, Options* options, Error* error) {
  args.insert(args.begin(), "korvozap");
  std::vector<char*> argv;
  // The pointers are taken only after the insert above, which may move the strings. For
  // {"--scale", "3"} argv ends up with four entries, the last one null, but the count passed on is
  // 3, as for main.
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(args.size()), argv.data(), options, error);
}

struct ScaleCase {
  const char* value;
  int scale;  // 0: refused
};

TEST(DesktopOptions, ScaleIsAWholeNumberFromOneToSixteen) {
  const ScaleCase cases[] = {{"1", 1}, {"3", 3}, {"16", 16}, {"0", 0}, {"17", 0}, {"-2", 0}, {"2.5", 0}, {"x", 0}};
  for (const ScaleCase& c : cases) {
    // Fresh for each case, so that a scale accepted earlier cannot stand in for one that was not
    // stored.
    Options options;
    Error error;
    ParseResult result = Parse({"--scale", c.value}, &options, &error);
    if (c.scale) {
      EXPECT_EQ(result, ParseResult::kRun) << c.value << ": " << error;
      EXPECT_EQ(options.scale, c.scale);
    } else {
      EXPECT_EQ(result, ParseResult::kError) << c.value;
      // The message must quote the refused value, for example '17' or '2.5'.
      EXPECT_NE(Text(error).find(std::string("'") + c.value + "'"), std::string::npos) << error;
    }
  }
}

TEST(DesktopOptions, DefaultsAreTheFittingScaleInAWindow) {
  Options options;
  Error error;
  ASSERT_EQ(Parse({}, &options, &error), ParseResult::kRun);
  // 0 stands for "no scale given". It cannot be confused with a player's choice, because an
  // explicit --scale 0 is refused.
  EXPECT_EQ(options.scale, 0);
  EXPECT_FALSE(options.fullscreen);
  EXPECT_FALSE(options.windowed);
  ASSERT_EQ(Parse({"--fullscreen"}, &options, &error), ParseResult::kRun);
  EXPECT_TRUE(options.fullscreen);
  EXPECT_FALSE(options.windowed);
}

TEST(DesktopOptions, TheLaterOfFullscreenAndWindowedWins) {
  Options options;
  Error error;
  ASSERT_EQ(Parse({"--fullscreen", "--windowed"}, &options, &error), ParseResult::kRun);
  EXPECT_TRUE(options.windowed);
  EXPECT_FALSE(options.fullscreen);
  // Starts again from no flags, since the first parse left windowed set and the second order has
  // to be judged alone.
  options = Options{};
  ASSERT_EQ(Parse({"--windowed", "--fullscreen"}, &options, &error), ParseResult::kRun);
  EXPECT_TRUE(options.fullscreen);
  EXPECT_FALSE(options.windowed);
  // The flag takes no value, so even "=yes" is an error.
  EXPECT_EQ(Parse({"--windowed=yes"}, &options, &error), ParseResult::kError);
}

TEST(DesktopOptions, VersionNamesTheBuild) {
  RunResult r = RunGame({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("korvozap ") + kVersion + " (build " + kBuildId + ")\n");
  EXPECT_EQ(std::string(kVersion), "1.0.0");
}

TEST(DesktopOptions, HelpListsTheOptionsAndTheControls) {
  RunResult r = RunGame({"--help"});
  EXPECT_EQ(r.status, 0);
  // Each text may stand anywhere in the output; the order of the help is tested separately below.
  for (const char* text : {"--scale N",
                           "--fullscreen",
                           "--windowed",
                           "--record FILE",
                           "--input FILE",
                           "--pacing-log FILE",
                           "--version",
                           "arrow keys",
                           "d-pad",
                           "left stick",
                           "Return / Start",
                           "Escape, Backspace / Back",
                           "Space, Left Ctrl, X",
                           "F11, Alt+Enter",
                           "F12",
                           "M ",
                           "- / +",
                           "in the background",
                           "EXIT on the title",
                           "close the window",
                           "Ctrl+C",
                           "SIGTERM",
                           "korvozap/korvozap.cfg",
                           "~/.config/korvozap/korvozap.cfg",
                           "N from 1 to 16",
                           "(0 to 100)"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  }
}

// One line per present: seconds on the monotonic clock, never going back.
TEST(DesktopOptions, PacingLogHasTheTimeOfEveryPresent) {
  TempDir dir;
  RunResult r = RunGame({"--headless", "--frames", "30", "--pacing-log", dir.File("pacing.log")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream log(ReadText(dir.File("pacing.log")));
  std::string line;
  int lines = 0;
  double last = 0;
  while (std::getline(log, line)) {
    ++lines;
    const size_t point = line.find('.');
    // The point must be the first character that is not a digit, have at least one digit before it
    // and exactly nine after it. In "12.000000345" the point is at 2 and the size is 12 = 2 + 10.
    // ASSERT keeps a malformed line from reaching std::stod, which throws when it finds no number.
    ASSERT_TRUE(point != std::string::npos && point > 0 && line.size() == point + 10 &&
                line.find_first_not_of("0123456789") == point &&
                line.find_first_not_of("0123456789", point + 1) == std::string::npos)
        << "not SECONDS.NANOSECONDS: " << line;
    double t = std::stod(line);
    // Equal times are accepted; only a step backwards fails.
    EXPECT_GE(t, last) << "line " << lines;
    last = t;
  }
  EXPECT_EQ(lines, 30);
}

struct LogFailure {
  const char* path;
  const char* message;
};

TEST(DesktopOptions, PacingLogThatCannotBeWrittenEndsTheRun) {
  // The two paths fail at different moments: /dev/full opens but refuses the data when it is
  // written out, while the other cannot be opened because its directory does not exist. Both must
  // end with status 1 and exactly this text on standard error.
  const LogFailure cases[] = {
      {"/dev/full", "korvozap: cannot write /dev/full: No space left on device\n"},
      {"/nonexistent/korvozap/pacing.log",
       "korvozap: cannot write /nonexistent/korvozap/pacing.log: No such file or directory\n"},
  };
  for (const LogFailure& c : cases) {
    RunResult r = RunGame({"--headless", "--frames", "30", "--pacing-log", c.path});
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_EQ(r.err, c.message) << c.path;
  }
}

// A player reads how to start and quit, the player's options and the keys
// first; the options for tests and tools come after them, in their own group.
TEST(DesktopOptions, HelpPutsThePlayersOptionsBeforeTheTools) {
  const std::string help = Usage("korvozap");
  // The newlines on both sides make sure that the heading has a line of its own.
  size_t tools = help.find("\nTest and tool options:\n");
  ASSERT_NE(tools, std::string::npos) << help;
  size_t quit = help.find("To quit"), keys = help.find("\nKeys ");
  ASSERT_NE(quit, std::string::npos);
  ASSERT_NE(keys, std::string::npos);
  EXPECT_LT(quit, keys);
  for (const char* player : {"--scale N", "--fullscreen", "--windowed", "-h, --help", "--version"}) {
    size_t at = help.find(std::string("  ") + player + " ");
    // A missing option fails here too: find then gives npos, the largest size_t, which is not less
    // than keys.
    EXPECT_LT(at, keys) << player << " is not among the player's options";
  }
  for (const char* tool : {"--headless", "--input FILE", "--record FILE", "--frames N", "--trace FILE",
                           "--screenshot N:FILE", "--timedemo", "--data DIR", "--pacing-log FILE"}) {
    size_t at = help.find(std::string("  ") + tool + " ");
    // This check is needed beside the next one, because npos would pass as greater than tools.
    EXPECT_NE(at, std::string::npos) << tool;
    EXPECT_GT(at, tools) << tool << " is not among the test and tool options";
  }
}

}  // namespace
