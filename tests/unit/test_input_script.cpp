// Input scripts: the text format of the buttons of every pass, the player that
// hands them out pass by pass and the recorder that writes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draw/input_script.h"
#include "support/case_name.h"
#include "support/run.h"

namespace {

constexpr uint32_t kUp = 1u << 0, kLeft = 1u << 2, kDown = 1u << 4, kRight = 1u << 6, kStart = 1u << 8,
                   kSelect = 1u << 9, kX = 1u << 14;

// The buttons of the first n passes, expanded from the runs.
std::vector<uint32_t> Passes(const InputScript& script, int n) {
  InputPlayer player(&script);
  std::vector<uint32_t> passes;
  for (int i = 0; i < n; ++i) passes.push_back(player.Next());
  return passes;
}

struct GoodCase {
  const char* text;
  std::vector<InputRun> runs;
};

void PrintTo(const GoodCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.text)); }

class GoodScripts : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodScripts, ParseToTheirRuns) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(ParseInputScript(GetParam().text, "s.txt", &script, &error)) << error;
  const std::vector<InputRun>& want = GetParam().runs;
  ASSERT_EQ(script.runs.size(), want.size());
  long long total = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(script.runs[i].count, want[i].count) << "run " << i;
    EXPECT_EQ(script.runs[i].mask, want[i].mask) << "run " << i;
    total += want[i].count;
  }
  EXPECT_EQ(script.total_passes, total);
}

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
  std::string error;
  ASSERT_FALSE(ParseInputScript(GetParam().text, "dir/s.txt", &script, &error));
  std::string prefix = "dir/s.txt:" + std::to_string(GetParam().line) + ": ";
  ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
  EXPECT_GT(error.size(), prefix.size()) << "no reason given";
  EXPECT_NE(error.find(GetParam().quoted, prefix.size()), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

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
  std::string error;
  EXPECT_FALSE(LoadInputScript("/nonexistent/dir/input.txt", &script, &error));
  EXPECT_EQ(error.rfind("/nonexistent/dir/input.txt", 0), 0u) << error;
}

TEST(InputScriptFile, ErrorsNameTheFileAsGiven) {
  TempDir dir;
  WriteText(dir.File("in.txt"), "2 X\n\n1 LEFT RIGHT\n");
  InputScript script;
  std::string error;
  EXPECT_FALSE(LoadInputScript(dir.File("in.txt").c_str(), &script, &error));
  EXPECT_EQ(error.rfind(dir.File("in.txt") + ":3: ", 0), 0u) << error;
}

TEST(InputPlayer, PassKGetsTheKthPassAndNothingAfterTheEnd) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(ParseInputScript("2 UP\n1 -\n3 X+LEFT\n1 START\n", "s", &script, &error)) << error;
  std::vector<uint32_t> want = {kUp, kUp, 0, kX | kLeft, kX | kLeft, kX | kLeft, kStart, 0, 0, 0};
  EXPECT_EQ(Passes(script, 10), want);
}

TEST(InputPlayer, EmptyScriptHoldsNothing) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(ParseInputScript("# no passes\n", "s", &script, &error)) << error;
  EXPECT_EQ(Passes(script, 3), (std::vector<uint32_t>{0, 0, 0}));
}

TEST(InputRecorder, RecordingParsesBackToTheSamePasses) {
  const std::vector<uint32_t> passes = {0,      0,      kUp, kUp | kDown,   kX,      kX, kX, kLeft | kX,
                                        kRight, kStart, 0,   kSelect | kUp, kSelect, kX, 0,  0};
  TempDir dir;
  std::string path = dir.File("rec.txt"), error;
  InputRecorder recorder;
  ASSERT_TRUE(recorder.Open(path.c_str(), &error)) << error;
  for (size_t i = 0; i < passes.size(); ++i) {
    recorder.Add(passes[i]);
    if (i == 5) recorder.Comment("a note in the middle of a run");
  }
  recorder.Close();

  InputScript script;
  ASSERT_TRUE(LoadInputScript(path.c_str(), &script, &error)) << error << "\n" << ReadText(path);
  EXPECT_EQ(script.total_passes, static_cast<long long>(passes.size()));
  std::vector<uint32_t> replayed = Passes(script, static_cast<int>(passes.size()) + 2);
  std::vector<uint32_t> want = passes;
  want.push_back(0);
  want.push_back(0);
  EXPECT_EQ(replayed, want) << ReadText(path);
}

TEST(InputRecorder, UnwritablePathIsReported) {
  InputRecorder recorder;
  std::string error;
  EXPECT_FALSE(recorder.Open("/nonexistent/dir/rec.txt", &error));
  EXPECT_NE(error.find("/nonexistent/dir/rec.txt"), std::string::npos) << error;
}

}  // namespace
