// Whole games through the headless binary: a game lost to game over and back
// to the title, and a game left with SELECT while the ship is down.
#include <gtest/gtest.h>

#include "play_scenario.h"
#include "support/run.h"

namespace {

// The passes on which the ship is lost (ship_dead goes from 0 to 1), from a pass on.
std::vector<long long> Losses(const std::vector<nlohmann::json>& trace, long long from) {
  std::vector<long long> out;
  for (long long p = from; p <= static_cast<long long>(trace.size()); ++p) {
    if (Pass(trace, p)["gamestate"] == 1 && Pass(trace, p)["ship_dead"] == 1 && Pass(trace, p - 1)["ship_dead"] == 0)
      out.push_back(p);
  }
  return out;
}

TEST(GameScenario, AnIdleGameEndsInGameOverAndReturnsToTheTitle) {
  // Nobody plays: the ship waits at 144 until the monsters' shots have taken
  // all three ships.
  ScenarioResult r = PlayScenario({kStartGame, 4700, {}});
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  long long last = FindPass(r.trace, kFirstPlayPass, [](const auto& t) { return t["lives"] == 0; });
  ASSERT_GT(last, 0) << "the last ship was never lost";
  ASSERT_LE(last + 712, static_cast<long long>(r.trace.size())) << "the run ends before the title comes back";
  EXPECT_EQ(Losses(r.trace, kFirstPlayPass).size(), 3u);

  // Sixty frames of play without a ship and with the music halted.
  for (long long p = last; p < last + 59; ++p) {
    const auto& t = Pass(r.trace, p);
    ASSERT_EQ(t["gamestate"], 1) << "pass " << p;
    ASSERT_EQ(t["over_timer"], 60 - (p - last + 1)) << "pass " << p;
    ASSERT_TRUE(HasAudio(t, "halt")) << "pass " << p;
    ASSERT_EQ(t["ship_dead"], 1) << "pass " << p;
  }
  EXPECT_TRUE(HasAudio(Pass(r.trace, last), "sfx_ohno"));
  const auto& end = Pass(r.trace, last + 59);
  EXPECT_EQ(end["gamestate"], 4);
  EXPECT_EQ(end["over_timer"], 650);
  EXPECT_EQ(end["play_sound"], 1);

  // The game-over screen: 650 passes, its jingle once.
  EXPECT_EQ(AudioOf(Pass(r.trace, last + 60)), std::vector<std::string>{"music_gameover:0"});
  for (long long p = last + 60; p < last + 709; ++p) ASSERT_EQ(Pass(r.trace, p)["gamestate"], 4) << "pass " << p;
  const auto& leave = Pass(r.trace, last + 709);
  EXPECT_EQ(leave["gamestate"], 0);
  EXPECT_EQ(leave["over_timer"], 60);
  EXPECT_EQ(leave["play_menu"], 1);

  // Back on the title, with a fresh game set up behind it.
  for (long long p = last + 710; p <= last + 712; ++p) EXPECT_EQ(Pass(r.trace, p)["loop"], "title") << "pass " << p;
  const auto& title = Pass(r.trace, last + 710);
  EXPECT_EQ(AudioOf(title), std::vector<std::string>{"music_menu:-1"});
  EXPECT_EQ(title["world"], 1);
  EXPECT_EQ(title["score"], 0);
  EXPECT_EQ(title["lives"], 3);
  EXPECT_EQ(title["alive"], 18);
  // The last loss spent the "oh no" latch and no respawn armed it again.
  EXPECT_EQ(title["play_ohno"], 0);
}

TEST(GameScenario, SelectWhileTheShipIsDownReturnsToTheTitleAndANewGame) {
  // Where an idle game first loses its ship.
  ScenarioResult idle = PlayScenario({kStartGame, 800, {}});
  ASSERT_EQ(idle.run.status, 0) << idle.run.err;
  std::vector<long long> losses = Losses(idle.trace, kFirstPlayPass);
  ASSERT_FALSE(losses.empty()) << "the idle ship was not hit in 800 passes";
  const long long lost = losses[0];

  // The same game, with SELECT ten frames into the loss; then PLAY again.
  const long long select = lost + 10;
  const long long play_again = select + 6;
  std::string script = kStartGame + std::to_string(select - 1 - 251) + " -\n1 SELECT\n5 -\n1 START\n";
  ScenarioResult r = PlayScenario({script, play_again + 250 + 1500, {}});
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  ASSERT_EQ(Pass(r.trace, lost)["ship_dead"], 1) << "the replay went another way";
  ASSERT_EQ(Pass(r.trace, select - 1)["respawn_timer"], 190);

  const auto& quit = Pass(r.trace, select);
  EXPECT_EQ(quit["loop"], "frame");
  EXPECT_EQ(quit["gamestate"], 0);
  EXPECT_EQ(AudioOf(quit), (std::vector<std::string>{"sfx_select", "halt"}));
  EXPECT_EQ(quit["play_menu"], 1);
  const auto& title = Pass(r.trace, select + 1);
  EXPECT_EQ(title["loop"], "title");
  EXPECT_EQ(AudioOf(title), std::vector<std::string>{"music_menu:-1"});
  EXPECT_EQ(title["lives"], 3);
  EXPECT_EQ(title["ship_dead"], 0);

  // The new game: world 1 from the start, and its first loss is silent
  // because the quit left the "oh no" latch spent; the respawn arms it.
  const auto& first = Pass(r.trace, play_again + 251);
  EXPECT_EQ(first["gamestate"], 1);
  EXPECT_EQ(first["world"], 1);
  EXPECT_EQ(first["score"], 0);
  EXPECT_EQ(first["max_shots"], 3);
  EXPECT_EQ(first["rapid_fire"], 10);
  EXPECT_EQ(first["respawn_timer"], 200);
  std::vector<long long> next = Losses(r.trace, play_again + 251);
  ASSERT_FALSE(next.empty()) << "the new game's ship was not hit";
  EXPECT_FALSE(HasAudio(Pass(r.trace, next[0]), "sfx_ohno"));
  long long back = FindPass(r.trace, next[0], [](const auto& t) { return t["ship_dead"] == 0; });
  ASSERT_GT(back, 0);
  EXPECT_TRUE(HasAudio(Pass(r.trace, back), "sfx_okay"));
  EXPECT_EQ(Pass(r.trace, back)["play_ohno"], 1);
}

}  // namespace
