// A long game: the computer player clears four worlds and records its game;
// the real binary replays the recording and must play the very same game.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "play_scenario.h"
#include "support/run.h"

namespace {

// Passes in a recording: the sum of its counts.
long long RecordedPasses(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  long long total = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    total += std::stoll(line);
  }
  return total;
}

// Consecutive repeats folded: 1 1 2 2 2 3 -> 1 2 3.
std::vector<int> StateRuns(const std::vector<nlohmann::json>& trace, std::vector<long long>* lengths) {
  std::vector<int> runs;
  for (const auto& t : trace) {
    int s = t["gamestate"];
    if (runs.empty() || runs.back() != s) {
      runs.push_back(s);
      lengths->push_back(0);
    }
    ++lengths->back();
  }
  return runs;
}

TEST(AutoplayScenario, FourWorldsClearedAndReplayedPassForPass) {
#ifndef KZ_AUTOPLAY
  GTEST_SKIP() << "the autoplay tool is not part of this build";
#else
  TempDir dir;
  std::string command = std::string("'") + KZ_AUTOPLAY + "' --worlds 4 --record '" + dir.File("game.txt") +
                        "' --trace '" + dir.File("played.jsonl") + "' --data '" + KZ_ASSETS + "' > '" +
                        dir.File("autoplay.out") + "' 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(dir.File("autoplay.out"));
  const long long passes = RecordedPasses(ReadText(dir.File("game.txt")));
  ASSERT_GT(passes, 4 * 500);

  RunResult replay = RunGame({"--headless", "--data", KZ_ASSETS, "--input", dir.File("game.txt"), "--trace",
                              dir.File("replayed.jsonl"), "--frames", std::to_string(passes)});
  ASSERT_EQ(replay.status, 0) << replay.err;
  // The same game, pass for pass, field for field.
  EXPECT_TRUE(ReadText(dir.File("played.jsonl")) == ReadText(dir.File("replayed.jsonl")))
      << "the replay's trace differs from the game that was recorded";

  std::vector<nlohmann::json> trace = ReadTrace(dir.File("replayed.jsonl"));
  ASSERT_EQ(static_cast<long long>(trace.size()), passes);
  std::vector<long long> lengths;
  std::vector<int> runs = StateRuns(trace, &lengths);
  ASSERT_EQ(runs, (std::vector<int>{3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1}));
  for (size_t i = 0; i < runs.size(); ++i) {
    if (runs[i] == 2 || (runs[i] == 3 && i > 0)) {
      EXPECT_EQ(lengths[i], 250) << "screen " << i;
    }
  }

  int world = 0;
  for (long long p = 2; p <= passes; ++p) {
    const auto& now = Pass(trace, p);
    const auto& prev = Pass(trace, p - 1);
    if (now["gamestate"] != 1) continue;
    if (prev["gamestate"] != 1) {
      // A world set up: its block, its speed, and the world number one up.
      ++world;
      EXPECT_EQ(now["world"], world);
      EXPECT_EQ(now["cols"], world <= 4 ? 6 : 7);
      EXPECT_EQ(now["alive"], world <= 4 ? 18 : 21);
      EXPECT_EQ(now["march_speed"], 50);
      EXPECT_EQ(now["form_y"], 9);
      continue;
    }
    // Every single kill scores 50 plus 100 per live monster from the victim
    // down, and the last ten, five, two and one speed the march up.
    int killed = prev["alive"].get<int>() - now["alive"].get<int>();
    if (killed == 1) {
      std::string before = prev["grid"], after = now["grid"];
      int rows = now["rows"];
      for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == '1' && after[i] == '0') {
          int col = static_cast<int>(i) / rows, row = static_cast<int>(i) % rows, below = 0;
          for (int r = row; r < rows; ++r) below += before[static_cast<size_t>(col * rows + r)] == '1';
          EXPECT_EQ(now["score"].get<int>() - prev["score"].get<int>(), 50 + 100 * below) << "pass " << p;
        }
      }
    }
    if (killed > 0) {
      int alive = now["alive"];
      const int speeds[] = {66, 75, 80, 90};
      const int counts[] = {10, 5, 2, 1};
      for (int k = 0; k < 4; ++k) {
        if (alive <= counts[k] && prev["alive"].get<int>() > counts[k] && alive > (k < 3 ? counts[k + 1] : 0)) {
          EXPECT_EQ(now["march_speed"], speeds[k]) << "pass " << p << ", " << alive << " left";
        }
      }
    }
  }
  EXPECT_EQ(world, 5);
  EXPECT_EQ(Pass(trace, passes)["world"], 5);
#endif
}

}  // namespace
