// The play field driven through the headless game: steering, the march, the
// monsters' shots and scoring, checked in the trace.
#include <gtest/gtest.h>

#include <cmath>

#include "play_scenario.h"
#include "support/run.h"

namespace {

TEST(PlayFrameScenario, HoldingRightFromRestFor20Frames) {
  // The key is held for all 24 frames. The speed grows by 0.2 a frame before the ship moves, so
  // frame 20 ends at 144 + 0.2 * (1 + 2 + ... + 20) = 186.
  ScenarioResult r = PlayScenario({kStartGame + "24 RIGHT\n", PlayPass(24), {}});
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  const auto& before = Pass(r.trace, PlayPass(0));
  EXPECT_EQ(before["gamestate"], 1);
  EXPECT_EQ(F(before["ship_x"]), 144.0f);
  EXPECT_EQ(F(Pass(r.trace, PlayPass(1))["ship_vx"]), 0.2f);
  const auto& twentieth = Pass(r.trace, PlayPass(20));
  // Twenty float additions of 0.2 leave the sum a little above 4, and the comparison is exact, so
  // the literal carries that rounding.
  EXPECT_EQ(F(twentieth["ship_vx"]), 4.00000048f);
  EXPECT_EQ(F(twentieth["ship_x"]), 186.0f);
  EXPECT_EQ(twentieth["marker_x"], 186);
  // With the key still down the speed does not settle at its limit: it drops one step to 3.8,
  // climbs back to 4.0 and drops again.
  EXPECT_EQ(F(Pass(r.trace, PlayPass(21))["ship_vx"]), 3.80000043f);
  EXPECT_EQ(F(Pass(r.trace, PlayPass(22))["ship_vx"]), 4.00000048f);
  EXPECT_EQ(F(Pass(r.trace, PlayPass(23))["ship_vx"]), 3.80000043f);
}

// World 1 left to itself for 560 frames: the ship is hit once and comes back.
class IdleWorldOne : public ::testing::Test {
 protected:
  // The game runs once for the suite and its tests read the same trace, so none of them may depend
  // on changing it.
  static void SetUpTestSuite() { result_ = new ScenarioResult(PlayScenario({kStartGame, PlayPass(560), {}})); }
  static void TearDownTestSuite() {
    delete result_;
    result_ = nullptr;
  }
  // A fatal failure here keeps the test body from running on the trace of a failed run.
  void SetUp() override { ASSERT_EQ(result_->run.status, 0) << result_->run.err; }
  const std::vector<nlohmann::json>& trace() const { return result_->trace; }
  static ScenarioResult* result_;
};
ScenarioResult* IdleWorldOne::result_ = nullptr;

TEST_F(IdleWorldOne, TheFirstStepOnThe51stFrameThenEvery50AndTheTurnAt128) {
  std::vector<std::pair<long long, int>> steps;  // (play frame, form_x)
  // The block's starting place. Seeding it here keeps frame 1 from being listed as a step.
  int x = 0, y = 9;
  for (long long k = 1; k <= 560; ++k) {
    const auto& p = Pass(trace(), PlayPass(k));
    // The height is compared as well because the turn on frame 451 moves the block down from 9 to
    // 17 and leaves form_x at 128.
    if (p["form_x"] != x || p["form_y"] != y) {
      steps.emplace_back(k, p["form_x"]);
      x = p["form_x"];
      y = p["form_y"];
    }
  }
  EXPECT_EQ(steps, (std::vector<std::pair<long long, int>>{{51, 16},
                                                           {101, 32},
                                                           {151, 48},
                                                           {201, 64},
                                                           {251, 80},
                                                           {301, 96},
                                                           {351, 112},
                                                           {401, 128},
                                                           {451, 128},
                                                           {501, 112},
                                                           {551, 96}}));
  EXPECT_EQ(Pass(trace(), PlayPass(451))["form_y"], 17);
  EXPECT_EQ(Pass(trace(), PlayPass(451))["form_dir"], -1);
  EXPECT_EQ(Pass(trace(), PlayPass(50))["march_tick"], 50);
  EXPECT_EQ(Pass(trace(), PlayPass(51))["march_tick"], 1);  // 0 at the step, then the frame is counted
}

TEST_F(IdleWorldOne, EveryEnemyShotStartsUnderItsColumnFallsAndBurstsAtTheGround) {
  int checked = 0, burst = 0;
  for (long long p = PlayPass(2); p <= PlayPass(560); ++p) {
    const auto& now = Pass(trace(), p);
    const auto& prev = Pass(trace(), p - 1);
    for (const auto& s : now["enemy_shots"]) {
      int slot = s[0];
      // A slot that was already in use on the pass before holds a shot met earlier; an empty one
      // marks a new shot.
      if (EnemyShotIn(prev, slot)) continue;
      // A new shot: from the lowest live monster of its column.
      int form_x = now["form_x"], form_y = now["form_y"];
      // Undoes the starting place, form_x + 32 * column + 14. With form_x 16, a shot at x 126
      // gives 126 - 14 - 16 = 96, which is column 3.
      int dx = static_cast<int>(F(s[1])) - 14 - form_x;
      ASSERT_EQ(dx % 32, 0) << "pass " << p;
      int col = dx / 32;
      int row = now["rows"].get<int>() - 1;
      while (row >= 0 && !Live(now, col, row)) --row;
      // Row -1 means the whole column is dead, and such a column must not fire.
      ASSERT_GE(row, 0) << "pass " << p;
      // On its first pass the shot has not moved yet. From row 2 with form_y 9 it starts at 64 + 9
      // + 7 = 80.
      EXPECT_EQ(F(s[2]), static_cast<float>(row * 32 + form_y + 7)) << "pass " << p;
      EXPECT_EQ(F(s[3]), 0.0299999993f) << "pass " << p;
      EXPECT_GT(prev["respawn_timer"].get<int>(), 120) << "a shot started while the ship's countdown held fire";
      ++checked;
      // Follow it to its end.
      float y = F(s[2]), speed = F(s[3]);
      for (long long q = p + 1; q <= PlayPass(560); ++q) {
        const auto* t = EnemyShotIn(Pass(trace(), q), slot);
        // The shot moves by the speed it had, and the gain of 0.03 counts from the next pass. The
        // sum is made in double and then cut to float, because the exact comparisons below would
        // notice a different last bit.
        float next_y = y + speed;
        float next_speed = static_cast<float>(static_cast<double>(speed) + 0.03);
        if (t) {
          ASSERT_LT(next_y, 220.0f) << "pass " << q;
          ASSERT_EQ(F((*t)[2]), next_y) << "pass " << q;
          ASSERT_EQ(F((*t)[3]), next_speed) << "pass " << q;
          y = next_y;
          speed = next_speed;
          continue;
        }
        // The shot is gone. At 220 or lower on the screen it must have burst on the ground; any
        // higher, the ship must be dead on this pass. A shot still in the air at pass 560 meets
        // neither check.
        if (next_y >= 220.0f) {
          // Burst at the ground: a kind-3 explosion at the shot's corner less 8.
          bool found = false;
          for (const auto& e : Pass(trace(), q)["explosions"]) {
            found = found ||
                    (e[1] == static_cast<int>(F(s[1]) - 8.0f) && e[2] == static_cast<int>(next_y - 8.0f) && e[3] == 3);
          }
          EXPECT_TRUE(found) << "no ground burst for the shot of slot " << slot << " at pass " << q;
          ++burst;
        } else {
          EXPECT_EQ(Pass(trace(), q)["ship_dead"], 1) << "the shot of slot " << slot << " vanished at pass " << q;
        }
        // Stop here, or a later shot in the same slot would be taken for this one.
        break;
      }
    }
  }
  // Without these minimums a trace with no shots would pass, since the loops above would check
  // nothing.
  EXPECT_GE(checked, 3);
  EXPECT_GE(burst, 2);
}

TEST_F(IdleWorldOne, AShotsFlightFrameByFrame) {
  // The first shot that falls clear of the ship, which sits at 144.
  long long p = 0;
  int slot = -1;
  for (long long q = kFirstPlayPass; q <= PlayPass(560) && slot < 0; ++q) {
    for (const auto& s : Pass(trace(), q)["enemy_shots"]) {
      // Passes over shots whose middle, x + 8, is within 11 of the ship's middle at 160, that is x
      // from 141 to 163. Those could end on the ship instead of the ground.
      if (EnemyShotIn(Pass(trace(), q - 1), s[0]) || std::abs(static_cast<int>(F(s[1])) + 8 - 160) <= 11) continue;
      p = q;
      slot = s[0];
      break;
    }
  }
  ASSERT_GE(slot, 0);
  const nlohmann::json first = *EnemyShotIn(Pass(trace(), p), slot);
  ASSERT_EQ(F(first[2]), 80.0f) << "a shot from the bottom row of the block at form_y 9";
  // After n passes the shot is at about 80 + 0.03 * n(n + 1) / 2: 80.03, then 80.09. At n = 96
  // that is 219.68, still above the ground line of 220; at n = 97 it is 222.59 and the shot
  // bursts.
  EXPECT_EQ(F((*EnemyShotIn(Pass(trace(), p + 1), slot))[2]), 80.0299988f);
  EXPECT_EQ(F((*EnemyShotIn(Pass(trace(), p + 2), slot))[2]), 80.0899963f);
  ASSERT_NE(EnemyShotIn(Pass(trace(), p + 96), slot), nullptr);
  if (const auto* s = EnemyShotIn(Pass(trace(), p + 97), slot)) {
    ADD_FAILURE() << "still flying on its 98th frame at y " << (*s)[2];
  }
  bool ground = false;
  for (const auto& e : Pass(trace(), p + 97)["explosions"]) {
    ground = ground || (e[1] == static_cast<int>(F(first[1])) - 8 && e[2] == 214 && e[3] == 3);
  }
  EXPECT_TRUE(ground) << "the burst of a shot at y 222.58992 is drawn at y 214";
}

TEST_F(IdleWorldOne, AShotOnTheShipCostsALifeAndItComesBackAfter200Frames) {
  long long lost = FindPass(trace(), kFirstPlayPass, [](const auto& t) { return t["ship_dead"] == 1; });
  ASSERT_GT(lost, 0) << "the idle ship was never hit";
  const auto& at = Pass(trace(), lost);
  EXPECT_EQ(at["lives"], 2);
  // The pass of the loss already counts the timer down once from 200.
  EXPECT_EQ(at["respawn_timer"], 199);
  EXPECT_TRUE(HasAudio(at, "sfx_ohno"));
  bool blast = false;
  for (const auto& e : at["explosions"]) blast = blast || (e[1] == 128 && e[2] == 176 && e[3] == 2);
  EXPECT_TRUE(blast) << "the ship's explosion at the marker less 16";
  long long back = FindPass(trace(), lost, [](const auto& t) { return t["ship_dead"] == 0; });
  ASSERT_GT(back, 0);
  // The timer reads 199 on the pass of the loss and 1 after 198 more. The next pass uses it up,
  // brings the ship back and sets it to 200 again.
  EXPECT_EQ(back - lost, 199) << "missing from the picture for 200 frames: the loss and 199 after";
  EXPECT_TRUE(HasAudio(Pass(trace(), back), "sfx_okay"));
  EXPECT_EQ(Pass(trace(), back)["respawn_timer"], 200);
  EXPECT_EQ(F(Pass(trace(), back)["ship_x"]), 144.0f);
  // No new enemy shot while the countdown is at 120 or below.
  for (long long p = lost + 1; p <= back; ++p) {
    // The timer is taken from the pass before, as the returning pass already shows 200 although
    // its countdown was still at 1 when it began.
    if (Pass(trace(), p - 1)["respawn_timer"] > 120) continue;
    for (const auto& s : Pass(trace(), p)["enemy_shots"]) {
      EXPECT_NE(EnemyShotIn(Pass(trace(), p - 1), s[0]), nullptr) << "a shot started at pass " << p;
    }
  }
}

// Four shots from the ship at rest under column 4: the first three clear the
// column from the bottom (150 each); the fourth flies up the empty column
// until the step on frame 101 brings column 3 over it at row-0 height, where
// the top monster, with two live ones below it, is worth 350.
TEST(PlayFrameScenario, AKillScoresByTheLiveMonstersBelowIt) {
  // X goes down on frames 1, 11, 21 and 45, and the counts add up to the 105 frames of the run.
  ScenarioResult r = PlayScenario({kStartGame + "1 X\n9 -\n1 X\n9 -\n1 X\n23 -\n1 X\n60 -\n", PlayPass(105), {}});
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  // The press frames and the kill frames below hold for a ship that stays at 144, so a hit must
  // fail the test here.
  for (long long k = 1; k <= 101; ++k) {
    ASSERT_EQ(Pass(r.trace, PlayPass(k))["ship_dead"], 0) << "the ship was hit on frame " << k;
  }
  std::vector<std::pair<long long, int>> scores;
  int score = 0;
  for (long long k = 1; k <= 105; ++k) {
    int now = Pass(r.trace, PlayPass(k))["score"];
    if (now != score) scores.emplace_back(k, now - score);
    score = now;
  }
  // A kill is worth 50 plus 100 for each live monster from the victim down, itself included: 50 +
  // 100 for a lone one, 50 + 300 for the top of a full column of three.
  EXPECT_EQ(scores, (std::vector<std::pair<long long, int>>{{41, 150}, {56, 150}, {74, 150}, {101, 350}}));
  const auto& last = Pass(r.trace, PlayPass(101));
  EXPECT_FALSE(Live(last, 3, 0));
  EXPECT_TRUE(Live(last, 3, 1));
  EXPECT_TRUE(Live(last, 3, 2));
  // World 1 starts with 18 monsters, and four are dead.
  EXPECT_EQ(last["alive"], 14);
  EXPECT_TRUE(HasAudio(last, "sfx_hit"));
  bool blast = false;
  // Cell (3, 0) is at x 3 * 32 plus form_x, which is 32 after two steps, and at y 9. Less 16 each
  // way, the blast is at 112, -7, partly above the screen.
  for (const auto& e : last["explosions"]) blast = blast || (e[1] == 3 * 32 + 32 - 16 && e[2] == 9 - 16 && e[3] == 1);
  EXPECT_TRUE(blast) << "a kind-1 explosion over cell (3, 0)";
}

}  // namespace
