// The command line: every harness option, and the mistakes a user can make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/options.h"
#include "support/case_name.h"
#include "support/error_text.h"

namespace {

struct Parsed {
  ParseResult result;
  Options options;
  Error error;
};

Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "korvozap");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  Parsed p;
  p.result = ParseOptions(static_cast<int>(args.size()), argv.data(), &p.options, &p.error);
  return p;
}

TEST(Options, NoArgumentsRunsWithDefaults) {
  Parsed p = Parse({});
  ASSERT_EQ(p.result, ParseResult::kRun);
  EXPECT_FALSE(p.options.headless);
  EXPECT_EQ(p.options.frames, -1);
  EXPECT_TRUE(p.options.input.empty());
  EXPECT_TRUE(p.options.screenshots.empty());
}

TEST(Options, EveryOptionIsStored) {
  Parsed p = Parse({"--headless", "--input", "in.txt", "--record", "rec.txt", "--frames", "25", "--trace", "t.jsonl",
                    "--data", "assets", "--screenshot", "3:first.bmp"});
  ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
  EXPECT_TRUE(p.options.headless);
  EXPECT_EQ(p.options.input, "in.txt");
  EXPECT_EQ(p.options.record, "rec.txt");
  EXPECT_EQ(p.options.frames, 25);
  EXPECT_EQ(p.options.trace, "t.jsonl");
  EXPECT_EQ(p.options.data, "assets");
  ASSERT_EQ(p.options.screenshots.size(), 1u);
  EXPECT_EQ(p.options.screenshots[0].pass, 3);
  EXPECT_EQ(p.options.screenshots[0].path, "first.bmp");
}

TEST(Options, ValueMayFollowAnEqualsSign) {
  Parsed p = Parse({"--frames=7", "--data=d"});
  ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
  EXPECT_EQ(p.options.frames, 7);
  EXPECT_EQ(p.options.data, "d");
}

TEST(Options, RepeatedScreenshotsAreAllKeptInOrder) {
  // Only the first colon separates the pass from the file name.
  Parsed p = Parse({"--screenshot", "10:b.bmp", "--screenshot", "2:dir/c:d.bmp", "--screenshot", "10:again.bmp"});
  ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
  ASSERT_EQ(p.options.screenshots.size(), 3u);
  EXPECT_EQ(p.options.screenshots[0].pass, 10);
  EXPECT_EQ(p.options.screenshots[0].path, "b.bmp");
  EXPECT_EQ(p.options.screenshots[1].pass, 2);
  EXPECT_EQ(p.options.screenshots[1].path, "dir/c:d.bmp");
  EXPECT_EQ(p.options.screenshots[2].path, "again.bmp");
}

TEST(Options, ExportsAreStoredAndRunHeadless) {
  Parsed p = Parse(
      {"--input", "in.txt", "--export-audio", "a.wav", "--export-frames", "frames", "--export-video", "run.WebM"});
  ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
  EXPECT_TRUE(p.options.headless);
  EXPECT_EQ(p.options.export_audio, "a.wav");
  EXPECT_EQ(p.options.export_frames, "frames");
  EXPECT_EQ(p.options.export_video, "run.WebM");
}

TEST(Options, ReplayWatchesItsFileAndStartAtIsKept) {
  Parsed p = Parse({"--replay", "run.txt", "--replay-commands", "c.txt"});
  ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
  EXPECT_TRUE(p.options.replay);
  EXPECT_EQ(p.options.input, "run.txt");
  EXPECT_EQ(p.options.replay_commands, "c.txt");
  p = Parse({"--input", "run.txt", "--start-at", "5007"});
  ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
  EXPECT_EQ(p.options.start_at, 5007);
  EXPECT_FALSE(p.options.replay);
}

TEST(Options, HelpIsRecognised) { EXPECT_EQ(Parse({"--help"}).result, ParseResult::kHelp); }

struct BadCase {
  std::vector<std::string> args;
  std::string named;  // the error must quote this
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

class BadOptions : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadOptions, GiveOneLineNamingTheMistake) {
  Parsed p = Parse(GetParam().args);
  ASSERT_EQ(p.result, ParseResult::kError);
  EXPECT_NE(Text(p.error).find(GetParam().named), std::string::npos) << p.error;
  EXPECT_EQ(Text(p.error).find('\n'), std::string::npos) << p.error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadOptions,
    ::testing::Values(
        BadCase{{"--bogus"}, "--bogus"}, BadCase{{"--headless", "-q"}, "-q"}, BadCase{{"-qz"}, "-q"},
        BadCase{{"--frames"}, "--frames"}, BadCase{{"--input"}, "--input"}, BadCase{{"--screenshot"}, "--screenshot"},
        BadCase{{"--frames", "0"}, "'0'"}, BadCase{{"--frames", "-1"}, "'-1'"}, BadCase{{"--frames", "abc"}, "'abc'"},
        BadCase{{"--frames", "12x"}, "'12x'"}, BadCase{{"--frames", ""}, "--frames"},
        BadCase{{"--frames", "+5"}, "'+5'"},
        BadCase{{"--frames", "99999999999999999999999"}, "99999999999999999999999"},
        BadCase{{"--screenshot", "shot.bmp"}, "shot.bmp"}, BadCase{{"--screenshot", "12"}, "'12'"},
        BadCase{{"--screenshot", "12:"}, "'12:'"}, BadCase{{"--screenshot", ":a.bmp"}, ":a.bmp"},
        BadCase{{"--screenshot", "0:a.bmp"}, "0:a.bmp"}, BadCase{{"--screenshot", "x:a.bmp"}, "x:a.bmp"},
        BadCase{{"--screenshot", "-3:a.bmp"}, "-3:a.bmp"}, BadCase{{"stray"}, "stray"},
        BadCase{{"--headless=yes"}, "--headless"}, BadCase{{"--export-audio", "a.wav"}, "--export-audio needs --input"},
        BadCase{{"--export-frames", "f"}, "--export-frames needs --input"},
        BadCase{{"--input", "i", "--export-video", "v.avi"}, "'v.avi'"},
        BadCase{{"--input", "i", "--export-video", "out/.mkv"}, "'out/.mkv'"},
        BadCase{{"--input", "i", "--export-frames", ""}, "--export-frames needs a name"},
        BadCase{{"--export-video"}, "--export-video"}, BadCase{{"--start-at", "5"}, "--start-at needs --input"},
        BadCase{{"--input", "i", "--start-at", "0"}, "'0'"},
        BadCase{{"--input", "i", "--start-at", "9", "--export-audio", "a"}, "--start-at does"},
        BadCase{{"--replay-commands", "c"}, "--replay-commands needs --replay"},
        BadCase{{"--replay", "a", "--input", "b"}, "--input does not go with --replay"},
        BadCase{{"--input", "b", "--replay", "a"}, "--input does not go with --replay"},
        BadCase{{"--replay", "r", "--timedemo"}, "--replay plays in a window"}, BadCase{{"--replay"}, "--replay"},
        BadCase{{"--submit", "r", "--headless"}, "--submit sends a recording"},
        BadCase{{"--input", "i", "--submit", "r"}, "--submit sends a recording"}, BadCase{{"--submit"}, "--submit"}),
    [](const ::testing::TestParamInfo<BadCase>& i) {
      std::string name;
      for (const std::string& arg : i.param.args) name += (name.empty() ? "" : "_") + CaseText(arg);
      return name;
    });

TEST(Options, UsageListsEveryOption) {
  std::string usage = Usage("kz");
  EXPECT_EQ(usage.rfind("Usage: kz", 0), 0u);
  for (const char* option :
       {"--headless", "--input", "--record", "--frames", "--trace", "--screenshot", "--data", "--export-audio",
        "--export-frames", "--export-video", "--replay", "--start-at", "--replay-commands", "--submit"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
