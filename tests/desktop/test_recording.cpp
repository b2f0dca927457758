// Recordings that check themselves: a recording names its build and carries
// a checksum of the game state every 60 passes; replaying it compares them
// and stops at the first pass where the runs part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/input_script.h"
#include "support/error_text.h"
#include "support/run.h"

namespace {

// Covers recordings from the parser up to whole replays. The first test feeds hand-written text to
// ParseInputScript; the others use the Recording fixture, which records a 600-pass game anew for
// each test and keeps the text in recording_. A replay test writes that text, as it is or edited,
// back to rec.txt and runs the game on it, then compares the trace pass by pass or looks at the
// exit status and the error.
TEST(RecordingComments, ChecksAndTheBuildAreReadOtherCommentsStayComments) {
  // Three lines count as checks: passes 120 and 60, and 360, which follows an input on its line.
  // The others lack a number or a checksum, have 17 hex digits, too many for 64 bits, or carry an
  // extra word, and stay plain comments.
  const std::string text =
      "# Korvo Zap input recording: COUNT BUTTONS per line\n"
      "# recorded by korvozap 1.0.0 build 0123456789ab  \n"
      "60 -\n"
      "# check 120 00ff\n"
      "#check 60 1A2B\n"
      "# check the ship moves\n"
      "# check 180\n"
      "# check 240 12345678901234567\n"
      "# check 300 abc extra\n"
      "60 RIGHT   # check 360 1\n";
  InputScript script;
  Error error;
  ASSERT_TRUE(ParseInputScript(text, "rec.txt", &script, &error)) << error;
  EXPECT_EQ(script.recorded_by, "korvozap 1.0.0 build 0123456789ab");
  ASSERT_EQ(script.checks.size(), 3u);
  // Checks come out sorted by pass, although the text has 120 before 60.
  EXPECT_EQ(script.checks[0].pass, 60);
  EXPECT_EQ(script.checks[0].checksum, 0x1a2bu);
  EXPECT_EQ(script.checks[1].pass, 120);
  EXPECT_EQ(script.checks[1].checksum, 0xffu);
  EXPECT_EQ(script.checks[2].pass, 360);
  // Only the input lines count, 60 + 60; the check at 360 does not lengthen the script.
  EXPECT_EQ(script.total_passes, 120);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Replaces the whole line that starts with head.
std::string ReplaceLine(std::string text, const std::string& head, const std::string& line) {
  // The first match anywhere is taken, so head must not occur earlier inside a line. A trailing
  // space as in "# check 180 " keeps it from matching a longer number.
  size_t at = text.find(head);
  if (at == std::string::npos) return text;
  // The newline stays in place. On a last line without one, the count is larger than what is left
  // and replace stops at the end of the text.
  text.replace(at, text.find('\n', at) - at, line);
  return text;
}

std::string OtherBuild(const std::string& r) {
  return ReplaceLine(r, "# recorded by ", "# recorded by korvozap 0.9.0 build 000000000000");
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains from is not
  // replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A short game: PLAY on pass 11, the next-world screen, then play with the
// ship steering and firing; 600 passes hold ten checks.
const char kGame[] = "10 -\n1 START\n260 -\n40 RIGHT+X\n30 X\n60 LEFT\n100 LEFT+X\n99 -\n";

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(Path("game.txt"), kGame);
    RunResult r = RunGame({"--headless", "--data", KZ_ASSETS, "--input", Path("game.txt"), "--record", Path("rec.txt"),
                           "--trace", Path("first.jsonl"), "--frames", "600"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Kept in memory because the tests overwrite rec.txt.
    recording_ = ReadText(Path("rec.txt"));
  }
  std::string Path(const std::string& name) { return dir_.File(name); }
  TempDir dir_;
  std::string recording_;
};

TEST_F(Recording, NamesItsBuildAndChecksEverySixtyPasses) {
  InputScript script;
  Error error;
  ASSERT_TRUE(ParseInputScript(recording_, "rec.txt", &script, &error)) << error;
  // --version says "korvozap 1.0.0 (build X)"; the recording names the same.
  std::string version = RunGame({"--version"}).out;
  // Cuts the line end and the brackets: "korvozap 1.0.0 (build X)" becomes "korvozap 1.0.0 build
  // X".
  version = Replace(Replace(version.substr(0, version.find('\n')), "(build ", "build "), ")", "");
  EXPECT_EQ(script.recorded_by, version);
  ASSERT_EQ(script.checks.size(), 10u);
  for (size_t i = 0; i < script.checks.size(); ++i)
    EXPECT_EQ(script.checks[i].pass, 60 * static_cast<long long>(i + 1));
  EXPECT_EQ(script.total_passes, 600);
}

TEST_F(Recording, ReplaysPassForPassAndPassesItsChecks) {
  WriteText(Path("rec.txt"), recording_);
  RunResult r = RunGame({"--headless", "--data", KZ_ASSETS, "--input", Path("rec.txt"), "--trace", Path("again.jsonl"),
                         "--frames", "600"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<nlohmann::json> first = ReadTrace(Path("first.jsonl")), again = ReadTrace(Path("again.jsonl"));
  // Equal sizes are required first, since the loop indexes both traces.
  ASSERT_EQ(again.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], again[i]) << "pass " << i + 1;
}

struct Edit {
  const char* what;
  std::string (*edit)(const std::string& recording);
  // The game's exit status: 3 when a check does not match, 0 when the replay runs through.
  int status;
  const char* message;  // expected on standard error
  bool other_build;     // the error must say that another build made the recording
};

TEST_F(Recording, ReplayStopsAtTheFirstCheckThatNoLongerMatches) {
  // The edited buttons start after 10 + 1 + 260 = 271 passes, so the checks up to 240 still match
  // and 300 is the first to fail. A different build name alone is no error; it is only mentioned
  // once a check fails.
  const Edit edits[] = {
      {"a check's value", [](const std::string& r) { return ReplaceLine(r, "# check 180 ", "# check 180 0"); }, 3,
       "rec.txt: replay diverged at pass 180 (recorded by this same build, korvozap 1.0.0 build ", false},
      // Play begins on pass 262; steering left instead of right from pass 272
      // on shows at the next check.
      {"other buttons", [](const std::string& r) { return Replace(r, "RIGHT+X", "LEFT+X"); }, 3,
       "replay diverged at pass 300", false},
      {"another build's recording that no longer matches",
       [](const std::string& r) { return ReplaceLine(OtherBuild(r), "# check 420 ", "# check 420 1"); }, 3,
       "replay diverged at pass 420 (recorded by korvozap 0.9.0 build 000000000000, this is korvozap 1.0.0 build ",
       true},
      {"another build's recording that still matches", OtherBuild, 0, "", false},
      {"the checks left out", [](const std::string& r) { return ReplaceAll(r, "# check", "# was"); }, 0, "", false},
  };
  for (const Edit& e : edits) {
    // Each edit starts from the untouched recording_, so edits do not add up.
    WriteText(Path("rec.txt"), e.edit(recording_));
    RunResult r = RunGame({"--headless", "--data", KZ_ASSETS, "--input", Path("rec.txt"), "--frames", "600"});
    EXPECT_EQ(r.status, e.status) << e.what << "\n" << r.err;
    EXPECT_NE(r.err.find(e.message), std::string::npos) << e.what << "\n" << r.err;
    // Works in both directions: the hint must appear for another build's diverging recording and
    // be absent in the other cases.
    EXPECT_EQ(r.err.find("made by another build") != std::string::npos, e.other_build) << e.what << "\n" << r.err;
  }
}

}  // namespace
