// The replay player and --start-at against a straight run of the same
// recording: a game with a pause, three world clears, a game over and the
// title menu after it. Whatever way a pass is reached, its trace line and its
// screen are the ones the straight run shows.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "support/run.h"

namespace {

// Paused at 752-852, worlds cleared at 1232, 2552 and 3898, the game lost at
// 4799, the title menu's own loop from 5450, where DOWN and X choose CREDIT
// (by pass 5640) and the credit line scrolls.
const char* const kGame = "1 START\n250 -\n500 X\n1 START\n100 -\n1 START\n4700 X\n20 -\n1 DOWN\n20 -\n1 X\n600 -\n";
constexpr long long kPasses = 6195;  // the script's passes

// The passes the tests look at, with a screenshot of each in the straight run.
const long long kLooked[] = {1,    5,    10,   420,  760,  790,  800,  852,  900,    1300,
                             1950, 2000, 3000, 4700, 5000, 5500, 5700, 6100, kPasses};

struct Straight {
  TempDir dir;
  std::map<long long, std::string> lines;  // trace line by pass
  std::string Shot(long long pass) const { return dir.File("straight-" + std::to_string(pass) + ".bmp"); }
};

const Straight& StraightRun() {
  static Straight* s = [] {
    auto* run = new Straight;
    WriteText(run->dir.File("game.txt"), kGame);
    std::vector<std::string> args = {"--headless",
                                     "--data",
                                     KZ_ASSETS,
                                     "--input",
                                     run->dir.File("game.txt"),
                                     "--frames",
                                     std::to_string(kPasses),
                                     "--trace",
                                     run->dir.File("trace.jsonl")};
    for (long long p : kLooked) {
      args.push_back("--screenshot");
      args.push_back(std::to_string(p) + ":" + run->Shot(p));
    }
    RunResult r = RunGame(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(ReadText(run->dir.File("trace.jsonl")));
    std::string line;
    for (long long pass = 1; std::getline(in, line); ++pass) run->lines[pass] = line;
    return run;
  }();
  return *s;
}

// The trace's lines as pass and line, in the order written.
std::vector<std::pair<long long, std::string>> Lines(const std::string& path) {
  std::vector<std::pair<long long, std::string>> lines;
  std::istringstream in(ReadText(path));
  std::string line;
  while (std::getline(in, line)) lines.emplace_back(nlohmann::json::parse(line)["pass"].get<long long>(), line);
  return lines;
}

TEST(StartAt, TraceAndScreensFromPassNAreTheStraightRunsWithTheirTruePassNumbers) {
  const Straight& straight = StraightRun();
  TempDir dir;
  WriteText(dir.File("game.txt"), kGame);
  // 790: inside the pause; the shots before it are not taken.
  RunResult r =
      RunGame({"--headless", "--data", KZ_ASSETS, "--input", dir.File("game.txt"), "--frames", std::to_string(kPasses),
               "--start-at", "790", "--trace", dir.File("trace.jsonl"), "--screenshot", "10:" + dir.File("10.bmp"),
               "--screenshot", "800:" + dir.File("800.bmp"), "--screenshot", "5500:" + dir.File("5500.bmp")});
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = Lines(dir.File("trace.jsonl"));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kPasses - 789));
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].first, 790 + static_cast<long long>(i));
    ASSERT_EQ(lines[i].second, straight.lines.at(lines[i].first)) << "pass " << lines[i].first;
  }
  EXPECT_EQ(ReadText(dir.File("800.bmp")), ReadText(straight.Shot(800)));
  EXPECT_EQ(ReadText(dir.File("5500.bmp")), ReadText(straight.Shot(5500)));
  EXPECT_FALSE(std::ifstream(dir.File("10.bmp")).good()) << "a pass before --start-at was shown";
}

struct SeekCase {
  const char* name;
  const char* commands;  // run after the player has played to the end once, so
                         // that every state it needs is saved (unless fresh)
  long long lands;       // the pass it ends on
  bool fresh = false;    // from pass 1, nothing played yet
};

// Seeks into and out of the pause's and the title's own loops, across world
// clears and the game over, short and long, both ways, and the keys' moves.
// States are saved every 120 passes: 840 is a pass of the pause loop, 5640
// and 6000 of the title's (with CREDIT chosen), so seeks to 852, 5700 and
// 6100 resume inside those loops.
const SeekCase kSeeks[] = {
    {"forward_short", "seek 300\nseek 420", 420},
    {"forward_long", "seek 10\nseek 5000", 5000},
    {"back_short", "seek 2000\nseek 1950", 1950},
    {"back_long", "seek 6100\nseek 10", 10},
    {"into_the_pause", "seek 100\nseek 800", 800},
    {"back_out_of_the_pause", "seek 852\nseek 760", 760},
    {"across_a_world_clear", "seek 1200\nseek 1300", 1300},
    {"into_the_game_over", "seek 3000\nseek 4700\nseek 5000", 5000},
    {"into_the_title_menu", "seek 1000\nseek 5500", 5500},
    {"inside_the_title_menu", "seek 1000\nseek 5700", 5700},
    {"beyond_what_was_played", "seek 5000\nseek 900", 900, true},
    {"from_the_title_back_into_the_pause", "seek 6100\nseek 790\nplay 10", 800},
    {"ten_seconds_back_and_on", "seek 2600\nback\nback\nforward", 2000},
    {"start_and_step", "seek 3000\nstart\nstep\nplay 3", 5},
    {"end", "seek 700\nend", kPasses},
};

// One test for the table, so that the straight run is played once for all
// of it; each case is a replay of its own.
TEST(Seek, EveryCaseLandsOnTheStraightRunsPassAndScreen) {
  const Straight& straight = StraightRun();
  for (const SeekCase& c : kSeeks) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteText(dir.File("game.txt"), kGame);
    WriteText(dir.File("commands.txt"),
              std::string(c.fresh ? "" : "end\n") + c.commands + "\nshot " + dir.File("landed.bmp") + "\n");
    RunResult r = RunGame({"--headless", "--data", KZ_ASSETS, "--replay", dir.File("game.txt"), "--replay-commands",
                           dir.File("commands.txt"), "--trace", dir.File("trace.jsonl")});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = Lines(dir.File("trace.jsonl"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().first, c.lands);
    // Every pass shown on the way, the landings among them, is the straight run's.
    for (const auto& [pass, line] : lines) ASSERT_EQ(line, straight.lines.at(pass)) << "pass " << pass;
    EXPECT_EQ(ReadText(dir.File("landed.bmp")), ReadText(straight.Shot(c.lands)));
  }
}

TEST(TakeOver, TheNewRecordingHoldsTheReplayedPassesAndReplaysWithItsChecks) {
  const Straight& straight = StraightRun();
  TempDir dir;
  WriteText(dir.File("game.txt"), kGame);
  WriteText(dir.File("commands.txt"), "seek 5000\nseek 3000\ntakeover\nplay 300\n");
  // Names relative to the folder the game starts in, which it leaves for its
  // data folder before taking over.
  RunResult r = RunGame(
      {"--headless", "--data", KZ_ASSETS, "--replay", "game.txt", "--replay-commands", "commands.txt"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // No --record: the name beside the replay.
  std::string taken = ReadText(dir.File("game-from-3000.txt"));
  ASSERT_NE(taken.find("# check 3000 "), std::string::npos) << taken;
  ASSERT_NE(taken.find("# check 3300 "), std::string::npos) << "the live passes are checked too";

  // It replays, checking itself: a wrong check would stop it with status 3.
  RunResult again = RunGame({"--headless", "--data", KZ_ASSETS, "--input", dir.File("game-from-3000.txt"), "--frames",
                             "3300", "--trace", dir.File("trace.jsonl")});
  ASSERT_EQ(again.status, 0) << again.err;
  auto lines = Lines(dir.File("trace.jsonl"));
  ASSERT_EQ(lines.size(), 3300u);
  for (long long p = 1; p <= 3000; ++p) ASSERT_EQ(lines[p - 1].second, straight.lines.at(p)) << "pass " << p;

  // A tampered check is caught.
  std::string bad = taken;
  size_t at = bad.find("# check 1800 ") + 13;
  bad[at] = bad[at] == '0' ? '1' : '0';
  WriteText(dir.File("bad.txt"), bad);
  RunResult caught = RunGame({"--headless", "--data", KZ_ASSETS, "--input", dir.File("bad.txt"), "--frames", "3300"});
  EXPECT_EQ(caught.status, 3) << caught.err;
}

// A commands file that cannot be taken ends the run at once with status 2
// and says why; none of them plays a pass.
TEST(ReplayCommands, ABadFileIsRefusedWithItsReason) {
  TempDir dir;
  WriteText(dir.File("game.txt"), kGame);
  WriteText(dir.File("unknown.txt"), "seek 10\nfly 3\n");
  WriteText(dir.File("no_count.txt"), "play\n");
  WriteText(dir.File("long.txt"), "play " + std::string(5000, '1') + "\n");
  WriteText(dir.File("seek_two.txt"), "seek 10 20\n");
  WriteText(dir.File("shot_two.txt"), "shot my file.bmp\n");
  WriteText(dir.File("step_one.txt"), "seek 10\nstep 1\n");
  WriteText(dir.File("huge.txt"), "play 99999999999999999999\n");
  WriteText(dir.File("beyond.txt"), "seek 6196\n");
  WriteText(dir.File("no_path.txt"), "shot\n");
  const struct {
    const char* file;
    const char* says;
  } kCases[] = {
      {"unknown.txt", "unknown.txt:2: unknown command 'fly 3'"},
      {"no_count.txt", "no_count.txt:1: 'play' needs a number of passes from 1 to 5184000, not 'play'"},
      {"long.txt", "long.txt:1: the line is longer than"},
      {"seek_two.txt", "seek_two.txt:1: one number after 'seek', not 'seek 10 20'"},
      {"shot_two.txt", "shot_two.txt:1: one file name after 'shot', not 'shot my file.bmp'"},
      {"step_one.txt", "step_one.txt:2: nothing after 'step', not 'step 1'"},
      {"huge.txt", "huge.txt:1: 'play' needs a number of passes from 1 to "},
      {"beyond.txt", "beyond.txt:1: 'seek' needs a pass from 1 to 6195 (the recording's last)"},
      {"no_path.txt", "no_path.txt:1: one file name after 'shot', not 'shot'"},
      {"missing.txt", "cannot read " /* the path */},
      {".", "Is a directory"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    RunResult r = RunGame({"--headless", "--data", KZ_ASSETS, "--replay", dir.File("game.txt"), "--replay-commands",
                           dir.File(c.file), "--trace", dir.File("trace.jsonl")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(ReadText(dir.File("trace.jsonl")).empty());
  }
}

// A recording the player cannot hold is refused before anything is played,
// with its length and the player's limit, however long it claims to be.
TEST(Replay, ARecordingTooLongToHoldIsRefused) {
  TempDir dir;
  const struct {
    const char* name;
    const char* script;
  } kCases[] = {
      {"a_billion_passes", "1000000000 -\n"},
      {"just_over_a_day", "1 START\n5183999 -\n1 X\n"},
      {"beyond_32_bits", "4294967296 -\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteText(dir.File("long.txt"), c.script);
    RunResult r = RunGame(
        {"--headless", "--data", KZ_ASSETS, "--replay", dir.File("long.txt"), "--trace", dir.File("trace.jsonl")});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("korvozap: " + dir.File("long.txt") + " is "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the replay player takes recordings of up to 24 hours (5184000 passes)"), std::string::npos)
        << r.err;
    EXPECT_TRUE(ReadText(dir.File("trace.jsonl")).empty());
  }
}

}  // namespace
