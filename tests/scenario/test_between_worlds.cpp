// The screens between worlds in a real game: holding fire clears worlds one
// after another until the last ship is lost. The world-clear, next-world and
// game-over screens are checked on that game's trace, and the start of the
// game on its first next-world picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario_helpers.h"
#include "state/random.h"

namespace {

// The game in which fire is held from the first play frame on, played once
// per test program.
const ScenarioResult& Game() {
  // A local static plays on the first call, so either test can run first or alone, and the
  // references handed out by trace() and P() stay valid to the end of the program. The 100000
  // passes of X outlast the 6000 played, so fire is never released.
  static const ScenarioResult game = PlayScenario({"1 START\n250 -\n100000 X\n", 6000, {}});
  return game;
}
const Trace& trace() { return Game().trace; }
const nlohmann::json& P(long long n) { return Pass(trace(), n); }

// A trace line holds what its pass left behind, so the line before a visit already carries the new
// state, and the visit's last line already carries the state after it. A failed ASSERT leaves only
// this helper; the test goes on with the next one.
void CheckWorldClearScreens() {
  std::vector<Visit> visits = Visits(trace(), 2);
  ASSERT_GE(visits.size(), 2u) << "holding fire should clear at least two worlds";
  for (const Visit& v : visits) {
    int world = P(v.first)["world"];
    EXPECT_EQ(P(v.first - 1)["world_cleared"], 1) << "entered when the last monster died";
    EXPECT_EQ(v.Length(), 250) << "visit from pass " << v.first;
    EXPECT_EQ(AudioCount(P(v.first), "music_clear:0"), 1) << "visit from pass " << v.first;
    // The last pass is left out because it moves to the next world and refills the timer. The
    // first pass shows 249 and the last but one shows 1; where 0 would follow, the line reads 250
    // again.
    for (long long n = v.first; n < v.last; ++n) {
      EXPECT_EQ(P(n)["world"], world) << "pass " << n;
      EXPECT_EQ(P(n)["clear_timer"], 250 - (n - v.first + 1)) << "pass " << n;
      if (n > v.first) {
        EXPECT_EQ(AudioCount(P(n), "music_clear:0"), 0) << "pass " << n;
      }
    }
    EXPECT_EQ(P(v.last)["world"], world + 1);
    EXPECT_EQ(P(v.last)["gamestate"], 3);
    EXPECT_EQ(P(v.last)["clear_timer"], 250);
    EXPECT_EQ(P(v.last)["play_clear"], 1);
    EXPECT_EQ(P(v.last)["play_sound"], 1);
  }
}

// Replays the random sequence outside the game and uses the running count of draws as an index
// into it: a count of 10 before a pass means its two draws are sequence[10] and sequence[11].
void CheckFireworks() {
  // The game's sequence starts from seed 1 on every run.
  long long most = 0;
  for (const nlohmann::json& p : trace()) most = std::max<long long>(most, p["rand_calls"]);
  RandomState random = RandomStart(1);
  std::vector<int> sequence;
  for (long long i = 0; i < most + 2; ++i) sequence.push_back(RandomNext(random));

  // Kept outside the loop over visits because the clock is not restarted between them. The
  // comparison is strict: 600 ms after the last firework is too early, 601 is due.
  long long last = 0;  // the firework clock starts at 0 for the run
  int fireworks = 0;
  for (const Visit& v : Visits(trace(), 2)) {
    for (long long n = v.first; n <= v.last; ++n) {
      const nlohmann::json& p = P(n);
      long long ticks = p["ticks"], calls = p["rand_calls"], before = P(n - 1)["rand_calls"];
      bool due = ticks - last > 600;
      // Must stop on a mismatch: the lookups below rely on this pass having made exactly two
      // draws, which also keeps before + 1 below the highest count. It shows too that nothing else
      // draws numbers on these screens.
      ASSERT_EQ(calls - before, due ? 2 : 0) << "pass " << n << " at " << ticks << " ms, last firework " << last;
      EXPECT_EQ(AudioCount(p, "sfx_artifice"), due ? 1 : 0) << "pass " << n;
      if (!due) continue;
      last = ticks;
      ++fireworks;
      // x is drawn first, then y; the new explosion is not drawn until the
      // next pass.
      int x = sequence[before] % 256, y = sequence[before + 1] % 176;
      // Stays -1 unless an entry has the predicted position and the untouched values of a new one.
      // The slot is then used to find the same explosion on the next line.
      int slot = -1;
      for (const auto& e : p["explosions"]) {
        if (e[1] == x && e[2] == y && e[3] == 4 && e[4] == 0) slot = e[0];
      }
      ASSERT_GE(slot, 0) << "pass " << n << ": no new firework at " << x << "," << y << " in "
                         << p["explosions"].dump();
      bool drawn_next = false;
      for (const auto& e : P(n + 1)["explosions"]) drawn_next = drawn_next || (e[0] == slot && e[4] == 1);
      // A firework started on the visit's last pass is not seen again, since the next pass belongs
      // to the next-world screen, which empties the pool.
      EXPECT_EQ(drawn_next, n < v.last) << "pass " << n + 1;
    }
  }
  EXPECT_GE(fireworks, 14);
}

void CheckNextWorldScreens() {
  std::vector<Visit> visits = Visits(trace(), 3);
  // One visit opens the game, and one follows each of the two or more cleared worlds.
  ASSERT_GE(visits.size(), 3u);
  for (const Visit& v : visits) {
    EXPECT_EQ(v.Length(), 250) << "visit from pass " << v.first;
    int world = P(v.first)["world"];
    EXPECT_EQ(AudioCount(P(v.first), "music_begin:0"), 1) << "visit from pass " << v.first;
    for (long long n = v.first; n <= v.last; ++n) {
      EXPECT_TRUE(P(n)["explosions"].empty()) << "pass " << n;
      if (n > v.first) {
        EXPECT_EQ(AudioCount(P(n), "music_begin:0"), 0) << "pass " << n;
      }
      char status[64];
      // World 1 with no points gives "WORLD: 01     SCORE: 000000". The score is read anew on each
      // pass, while the world has to stay that of the first.
      std::snprintf(status, sizeof status, "WORLD: %02d     SCORE: %06d", world, P(n)["score"].get<int>());
      EXPECT_EQ(P(n)["text_buf"], status) << "pass " << n;
    }
    // Only the last pass sets up the field: 6 columns of 3 rows make the 18 live monsters and the
    // 18 ones of the grid.
    const nlohmann::json& set_up = P(v.last);
    EXPECT_EQ(set_up["gamestate"], 1);
    EXPECT_EQ(set_up["world"], world);
    EXPECT_EQ(set_up["cols"], 6);
    EXPECT_EQ(set_up["rows"], 3);
    EXPECT_EQ(set_up["alive"], 18);
    EXPECT_EQ(set_up["grid"], std::string(18, '1'));
    EXPECT_EQ(set_up["form_x"], 0);
    EXPECT_EQ(set_up["form_y"], 9);
    EXPECT_EQ(set_up["intro_timer"], 250);
    EXPECT_EQ(set_up["over_timer"], 60);
    EXPECT_EQ(set_up["play_ingame"], 1);
  }
}

void CheckGameOverScreen() {
  std::vector<Visit> visits = Visits(trace(), 4);
  ASSERT_EQ(visits.size(), 1u) << "the game should be lost within the run";
  const Visit& v = visits[0];
  const nlohmann::json& lost = P(v.first - 1);
  EXPECT_EQ(lost["gamestate"], 4);
  EXPECT_EQ(lost["over_timer"], 650);
  EXPECT_EQ(lost["lives"], 0);
  EXPECT_EQ(v.Length(), 650);
  EXPECT_EQ(AudioCount(P(v.first), "music_gameover:0"), 1);
  for (long long n = v.first; n <= v.last; ++n) {
    const nlohmann::json& p = P(n);
    if (n > v.first) {
      EXPECT_EQ(AudioCount(p, "music_gameover:0"), 0) << "pass " << n;
    }
    // The field must stay frozen as the losing pass left it. ASSERT ends the check at the first
    // difference instead of repeating it for up to 650 passes.
    for (const char* key : {"grid", "cols", "rows", "form_x", "form_y", "form_dir", "march_tick", "explosions"}) {
      ASSERT_EQ(p[key], lost[key]) << "pass " << n << ", " << key;
    }
    // The counter steps by 2 from 0 to 76 and then returns to 0. The first comparison reaches back
    // to the losing pass, so the change of state must not restart it.
    int blink = p["draw"], before = P(n - 1)["draw"];
    EXPECT_TRUE(blink == before + 2 || (before == 76 && blink == 0)) << "pass " << n;
  }
  const nlohmann::json& end = P(v.last);
  EXPECT_EQ(end["gamestate"], 0);
  EXPECT_EQ(end["over_timer"], 60);
  EXPECT_EQ(end["play_menu"], 1);
  EXPECT_EQ(end["play_sound"], 1);
}

void CheckTitleAfterTheGame() {
  std::vector<Visit> visits = Visits(trace(), 4);
  ASSERT_EQ(visits.size(), 1u);
  long long first = visits[0].last + 1;
  ASSERT_LT(first + 100, static_cast<long long>(trace().size())) << "too few title passes after the game";
  EXPECT_EQ(P(first)["audio"], nlohmann::json::array({"music_menu:-1"}));
  // The script still holds fire here, so these passes also show that a held X neither starts a
  // game nor moves the selection.
  for (long long n = first; n <= static_cast<long long>(trace().size()); ++n) {
    const nlohmann::json& p = P(n);
    ASSERT_EQ(p["loop"], "title") << "pass " << n;
    ASSERT_EQ(p["old_key"], 1) << "pass " << n;
    ASSERT_EQ(p["selected"], 1) << "pass " << n;
    ASSERT_EQ(p["world"], 1) << "pass " << n;
    ASSERT_EQ(p["lives"], 3) << "pass " << n;
    ASSERT_EQ(p["score"], 0) << "pass " << n;
    ASSERT_EQ(p["grid"], std::string(18, '1')) << "pass " << n;
  }
}

TEST(BetweenWorlds, ClearedWorldsGoThroughWorldClearAndNextWorldScreens) {
  ASSERT_EQ(Game().run.status, 0) << Game().run.err;
  ASSERT_EQ(trace().size(), 6000u);
  CheckWorldClearScreens();
  CheckFireworks();
  CheckNextWorldScreens();
}

TEST(BetweenWorlds, LostGameShowsTheGameOverScreenThenTheTitle) {
  ASSERT_EQ(Game().run.status, 0) << Game().run.err;
  ASSERT_EQ(trace().size(), 6000u);
  CheckGameOverScreen();
  CheckTitleAfterTheGame();
}

// Pass 2 of a game started on pass 1: the first next-world screen of the run.
class FirstNextWorldPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    ScenarioResult s = PlayScenario({"1 START\n", 2, {"--screenshot", "2:" + dir_.File("shot.bmp")}});
    ASSERT_EQ(s.run.status, 0) << s.run.err;
    ASSERT_EQ(Pass(s.trace, 2)["gamestate"], 3);
    ASSERT_TRUE(LoadBmp(dir_.File("shot.bmp"), &shot));
  }
  TempDir dir_;
  Image shot;
};

TEST_F(FirstNextWorldPicture, ShowsTheStartFieldOfStars) {
  // The stars start where 320 draws of value % 145 from the start of the
  // game's sequence put them, and are drawn there before they first move.
  RandomState random = RandomStart(1);
  std::vector<int> start;
  for (int c = 0; c < 320; ++c) start.push_back(RandomNext(random) % 145);
  // The caption, 96 x 32 at (80, 96), and the two 25 x 30 digits from x 192 hide any stars behind
  // them.
  auto covered = [](int x, int y) {
    return (x >= 80 && x < 176 && y >= 96 && y < 128) || (x >= 192 && x < 242 && y >= 96 && y < 126);
  };
  for (int x = 0; x < 320; ++x) {
    // Rows from 144 on belong to the bottom panel. A star whose draw gives 0 to 8, or 144, lies
    // outside these rows and is not looked for.
    for (int y = 9; y < 144; ++y) {
      if (covered(x, y)) continue;
      const Rgb& c = shot.At(x, y);
      // Full white comes back from a 5-bit channel as 248 at the least, hence the limit of 247.
      bool white = c.r > 247 && c.g > 247 && c.b > 247;
      bool black = c.r == 0 && c.g == 0 && c.b == 0;
      // Checks both ways: the star must be in its row, and no other row of the column may be
      // white.
      EXPECT_EQ(white, y == start[x]) << "column " << x << ", row " << y;
      EXPECT_TRUE(white || black) << "column " << x << ", row " << y;
    }
  }
}

TEST_F(FirstNextWorldPicture, ShowsCaptionWorldOneAndThreeLives) {
  Image sprites = AssetPicture("sprites.bmp"), digits = AssetPicture("font25.bmp");
  EXPECT_TRUE(CompareWithShot(sprites, 304, 96, 96, 32, shot, 80, 96).All()) << "caption";
  EXPECT_TRUE(CompareWithShot(digits, 0, 0, 25, 30, shot, 192, 96).All()) << "digit 0";
  EXPECT_TRUE(CompareWithShot(digits, 25, 0, 25, 30, shot, 217, 96).All()) << "digit 1";
  // Three icons of 16 pixels fill x 0 to 47, which is why the panel is compared from x 48.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(CompareWithShot(sprites, 16, 272, 16, 16, shot, 16 * i, 224).All()) << "life " << i;
  }
  // The bottom panel, beside the life icons.
  EXPECT_TRUE(CompareWithShot(sprites, 48, 0, 272, 96, shot, 48, 144).All()) << "bottom panel";
}

TEST(LeftoverExplosions, WaitThroughTheTitleAndEndOnTheNextGamesFirstNextWorldPass) {
  // Find the first hit of a game in which fire is held from the first play
  // frame, then leave that game with SELECT right after the hit.
  ScenarioResult probe = PlayScenario({"1 START\n250 -\n2000 X\n", 2251, {}});
  long long hit = 0;
  for (long long n = 252; n <= static_cast<long long>(probe.trace.size()) && !hit; ++n) {
    if (Pass(probe.trace, n)["gamestate"] == 1 && !Pass(probe.trace, n)["explosions"].empty()) hit = n;
  }
  // Without a hit the count of X passes below would be negative.
  ASSERT_GT(hit, 0) << "no explosion in the probe game";
  // The same input gives the same game, so the hit falls on the same pass again. With a hit on
  // pass 300, X lasts 49 passes (252 to 300), SELECT is 301, the title idles on 302 and 303, START
  // is 304, and 305 is the first next-world pass.
  std::string script = "1 START\n250 -\n" + std::to_string(hit - 251) + " X\n1 SELECT\n2 -\n1 START\n";
  ScenarioResult s = PlayScenario({script, hit + 5, {}});
  ASSERT_EQ(s.trace.size(), static_cast<size_t>(hit + 5)) << s.run.err;
  const nlohmann::json& left = Pass(s.trace, hit + 1);
  ASSERT_EQ(left["gamestate"], 0);
  ASSERT_FALSE(left["explosions"].empty());
  for (long long n = hit + 2; n <= hit + 4; ++n) {
    EXPECT_EQ(Pass(s.trace, n)["explosions"], left["explosions"]) << "pass " << n << ": the title leaves the pool be";
  }
  // The START pass is still handled by the title, so its line already names state 3 while the pool
  // is untouched.
  EXPECT_EQ(Pass(s.trace, hit + 4)["gamestate"], 3);
  EXPECT_TRUE(Pass(s.trace, hit + 5)["explosions"].empty()) << "the next-world screen ends them";
}

}  // namespace
