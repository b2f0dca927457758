// START during play: the pause loop, its press-and-release rules and its
// blinking banner.
#include <gtest/gtest.h>

#include <cstdlib>

#include "play_scenario.h"
#include "support/bmp.h"
#include "support/run.h"

namespace {

// START held from the title into play, released, held for a long pause,
// released, pressed again (held on), then a short press.
//   1-300   START  (PLAY on pass 1; play frames from 252 do not pause)
//   301-305 -
//   306-365 START  pause from 306; held, it does not end
//   366-375 -
//   376-400 START  the pause ends on 376 (not presented); held on, no new one
//   401-405 -
//   406     START  another pause, the blink counter taken up where it stopped
//   407-420 -
const char kScript[] = "300 START\n5 -\n60 START\n10 -\n25 START\n5 -\n1 START\n14 -\n";

class PauseScenario : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    std::vector<std::string> shots;
    for (long long p : {318, 319, 344, 345, 406}) {
      shots.push_back("--screenshot");
      shots.push_back(std::to_string(p) + ":" + dir_->File("p" + std::to_string(p) + ".bmp"));
    }
    result_ = new ScenarioResult(PlayScenario({kScript, 420, shots}));
  }
  static void TearDownTestSuite() {
    delete result_;
    delete dir_;
  }
  void SetUp() override { ASSERT_EQ(result_->run.status, 0) << result_->run.err; }
  const std::vector<nlohmann::json>& trace() const { return result_->trace; }
  static std::string Shot(long long pass) { return dir_->File("p" + std::to_string(pass) + ".bmp"); }
  static ScenarioResult* result_;
  static TempDir* dir_;
};
ScenarioResult* PauseScenario::result_ = nullptr;
TempDir* PauseScenario::dir_ = nullptr;

std::string Loops(const std::vector<nlohmann::json>& trace, long long from, long long to) {
  std::string s;
  for (long long p = from; p <= to; ++p) s += Pass(trace, p)["loop"] == "pause" ? 'P' : 'f';
  return s;
}

TEST_F(PauseScenario, StartHeldIntoTheFirstPlayFrameDoesNotPause) {
  EXPECT_EQ(Pass(trace(), 251)["gamestate"], 1);
  EXPECT_EQ(Loops(trace(), 252, 305), std::string(54, 'f'));
  EXPECT_EQ(Pass(trace(), 300)["old_start"], 0);
  EXPECT_EQ(Pass(trace(), 301)["old_start"], 1);
}

TEST_F(PauseScenario, OnePausePerPressAndReleaseBeforeTheNextPress) {
  EXPECT_EQ(Loops(trace(), 306, 375), std::string(70, 'P'));
  EXPECT_EQ(Loops(trace(), 376, 405), std::string(30, 'f'));
  EXPECT_EQ(Pass(trace(), 406)["loop"], "pause");
  EXPECT_EQ(Pass(trace(), 365)["old_start"], 0);
  EXPECT_EQ(Pass(trace(), 366)["old_start"], 1);
  EXPECT_EQ(Pass(trace(), 376)["old_start"], 0);
}

TEST_F(PauseScenario, NothingInPlayChangesWhilePausedAndTheEndingPassIsNotPresented) {
  nlohmann::json before = Pass(trace(), 305), during = Pass(trace(), 375);
  for (const char* volatile_field : {"pass", "loop", "ticks", "draw", "old_start", "explosions", "audio"}) {
    before.erase(volatile_field);
    during.erase(volatile_field);
  }
  EXPECT_EQ(before, during);
  // The frame that paused goes on after the pause: one frame of play between
  // pass 305 and pass 376, and no pass in between belongs to it.
  EXPECT_EQ(Pass(trace(), 376)["march_tick"].get<int>(), Pass(trace(), 305)["march_tick"].get<int>() + 1);
}

TEST_F(PauseScenario, TheBlinkCounterRunsAThirtyNinePassCycle) {
  // Pause pass k (from 1) reads 2(k - 1) and leaves 2k, until the pass that
  // reads 76 leaves 0.
  for (int k = 1; k <= 70; ++k) {
    int expected = k <= 38 ? 2 * k : k == 39 ? 0 : 2 * (k - 39);
    ASSERT_EQ(Pass(trace(), 305 + k)["draw"], expected) << "pause pass " << k;
  }
  // The pass that ends the pause, though not presented, still counts (62 to
  // 64); play frames leave the counter alone and the next pause takes it up.
  EXPECT_EQ(Pass(trace(), 376)["draw"], 64);
  EXPECT_EQ(Pass(trace(), 405)["draw"], 64);
  EXPECT_EQ(Pass(trace(), 406)["draw"], 66);
}

// How much of the banner (sheet 128, 96, 96 x 64, drawn at 112, 88) a
// screenshot shows: the share of the banner's opaque pixels that the screen
// has in the banner's colour, within the screen's 16-bit rounding.
double BannerShown(const std::string& shot) {
  Image sheet, screen;
  EXPECT_TRUE(LoadBmp(std::string(KZ_ASSETS) + "/gfx/sprites.bmp", &sheet));
  EXPECT_TRUE(LoadBmp(shot, &screen)) << shot;
  if (sheet.width == 0 || screen.width == 0) return -1;
  int opaque = 0, same = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 96; ++x) {
      const Rgb& s = sheet.At(128 + x, 96 + y);
      if (s.r == 255 && s.g == 0 && s.b == 255) continue;
      const Rgb& d = screen.At(112 + x, 88 + y);
      ++opaque;
      same += std::abs(s.r - d.r) <= 8 && std::abs(s.g - d.g) <= 4 && std::abs(s.b - d.b) <= 8;
    }
  }
  return opaque ? static_cast<double>(same) / opaque : -1;
}

TEST_F(PauseScenario, TheBannerFirstShowsOnTheFourteenthPass) {
  EXPECT_LT(BannerShown(Shot(318)), 0.5) << "13th pause pass";
  EXPECT_EQ(BannerShown(Shot(319)), 1.0) << "14th pause pass";
  EXPECT_EQ(BannerShown(Shot(344)), 1.0) << "39th pause pass";
  EXPECT_LT(BannerShown(Shot(345)), 0.5) << "40th pause pass";
  EXPECT_EQ(BannerShown(Shot(406)), 1.0) << "the next pause, starting at 64";
}

TEST(PauseSelectScenario, SelectIsReadOnlyInTheFrameThePauseEndsIn) {
  // Pause on play frame 11, SELECT held while paused, then START with SELECT.
  ScenarioResult r = PlayScenario({kStartGame + "10 -\n1 START\n20 SELECT\n1 START+SELECT\n", 290, {}});
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(Loops(r.trace, 262, 282), std::string(21, 'P'));
  for (long long p = 262; p <= 282; ++p) ASSERT_EQ(Pass(r.trace, p)["gamestate"], 1) << "pass " << p;
  const auto& end = Pass(r.trace, 283);
  EXPECT_EQ(end["loop"], "frame");
  EXPECT_EQ(end["gamestate"], 0);
  EXPECT_EQ(AudioOf(end), (std::vector<std::string>{"sfx_select", "halt"}));
  EXPECT_EQ(Pass(r.trace, 284)["loop"], "title");
  EXPECT_EQ(AudioOf(Pass(r.trace, 284)), std::vector<std::string>{"music_menu:-1"});
}

}  // namespace
