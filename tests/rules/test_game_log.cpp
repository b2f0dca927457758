// The games of a run, noted pass by pass from the game record: the real state
// machine played in-process (title loop, play, pause, screens between worlds)
// from scripts of buttons, and the log compared with what each pass left.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "draw/audio.h"
#include "draw/input.h"
#include "draw/loop.h"
#include "effects/explosion.h"
#include "effects/starfield.h"
#include "play/world.h"
#include "harness/game_log.h"
#include "shell/state.h"
#include "state/game.h"
#include "support/memory_backend.h"

namespace {

struct Run {
  long long count;
  uint32_t mask;
};

constexpr uint32_t kStart = 1u << kButtonStart;
constexpr uint32_t kSelect = 1u << kButtonSelect;
constexpr uint32_t kFire = 1u << kButtonX;

// What a pass left: its state and score, as a trace would show them.
struct After {
  int gamestate;
  int score;
  int world;
};

// The game played from a fresh start for `passes` passes with the buttons of
// the script (nothing once it runs out), every pass fed to the log.
struct Played {
  GameLog log;
  std::vector<After> after;  // index 0: pass 1
};

struct StopPlaying {};

Played* g_played = nullptr;
const std::vector<Run>* g_script = nullptr;
long long g_passes = 0;

uint32_t ButtonsOf(long long pass) {
  long long at = 1;
  for (const Run& r : *g_script) {
    if (pass < at + r.count) return r.mask;
    at += r.count;
  }
  return 0;
}

// The present step, as the harness takes it: the pass counted, then the log.
void Presented(Loop) {
  long long pass = PresentCount() + 1;
  ClearAudioLog();
  CountPresent();
  g_played->log.AfterPass(pass);
  g_played->after.push_back(After{gamestate, play.score, play.world});
  if (pass == g_passes) throw StopPlaying{};
  SetButtons(ButtonsOf(pass + 1));
}

void NoLauncher() { throw StopPlaying{}; }

void Play(const std::vector<Run>& script, long long passes, Played* out) {
  ASSERT_TRUE(LoadMemoryAssets());
  game.presents = 0;
  SetStartValues(play);
  init_starfield();
  InitExplosion();
  gamestate = kStateTitle;
  old_key = old_start = draw = 0;  // as the program starts
  out->log.Reset();
  g_played = out;
  g_script = &script;
  g_passes = passes;
  SetLoopHooks(LoopHooks{Presented, NoLauncher});
  SetButtons(ButtonsOf(1));
  try {
    for (;;) {
      RunStateHandler(play);
      Present(Loop::kFrame);
    }
  } catch (const StopPlaying&) {
  }
  SetLoopHooks(LoopHooks{nullptr, nullptr});
  ASSERT_EQ(static_cast<long long>(out->after.size()), passes);
}

const After& AfterPass(const Played& p, long long pass) { return p.after[static_cast<size_t>(pass - 1)]; }

// The first pass from `from` on after which the state is `state`.
long long FirstWith(const Played& p, long long from, int state) {
  for (long long n = from; n <= static_cast<long long>(p.after.size()); ++n) {
    if (AfterPass(p, n).gamestate == state) return n;
  }
  return -1;
}

TEST(GameLog, AGameToGameOverIsOneEntryWithTheLastScoreItShowed) {
  // PLAY, then the ship stays in the middle firing until it is lost three
  // times; the game-over screen leads back to the title.
  Played p;
  Play({{1, kStart}, {250, 0}, {20000, kFire}}, 12000, &p);
  const long long over = FirstWith(p, 1, kStateGameOver);
  ASSERT_GT(over, 0) << "the game never ended";
  const long long title = FirstWith(p, over, kStateTitle);
  ASSERT_GT(title, 0) << "the game-over screen never ended";
  ASSERT_EQ(FirstWith(p, title, kStateNextWorld), -1) << "a second game began";

  ASSERT_EQ(p.log.Count(), 1);
  const GameEntry& e = p.log.Get(0);
  EXPECT_EQ(e.first_pass, 1);
  EXPECT_EQ(e.last_pass, title);
  EXPECT_EQ(e.ended, GameEnd::kGameOver);
  EXPECT_GT(e.score, 0) << "monsters were hit";
  EXPECT_EQ(e.score, AfterPass(p, title).score);
  EXPECT_EQ(e.world, AfterPass(p, title).world);
  // The title's passes after it show the next game's reset, not this game.
  EXPECT_EQ(AfterPass(p, title + 1).score, 0);
  EXPECT_EQ(p.log.Dropped(), 0);
}

TEST(GameLog, AGameLeftWithSelectAndASecondGameAreTwoEntries) {
  // PLAY at pass 5 (after a pause on the title that the menu debounces), 400
  // passes of firing, SELECT; the title for a while, PLAY again; the second
  // game still running when the run ends.
  Played p;
  Play({{4, 0}, {1, kStart}, {250, 0}, {400, kFire}, {1, kSelect}, {30, 0}, {1, kStart}, {600, kFire}}, 1400, &p);
  const long long left = 5 + 250 + 400 + 1;
  ASSERT_EQ(AfterPass(p, left).gamestate, kStateTitle);
  ASSERT_EQ(AfterPass(p, left - 1).gamestate, kStatePlay);
  const long long second = left + 30 + 1;
  ASSERT_EQ(AfterPass(p, second).gamestate, kStateNextWorld);
  ASSERT_EQ(AfterPass(p, second - 1).gamestate, kStateTitle);

  ASSERT_EQ(p.log.Count(), 2);
  const GameEntry& a = p.log.Get(0);
  EXPECT_EQ(a.first_pass, 5);
  EXPECT_EQ(a.last_pass, left);
  EXPECT_EQ(a.ended, GameEnd::kLeft);
  EXPECT_EQ(a.score, AfterPass(p, left).score);
  EXPECT_GT(a.score, 0);
  EXPECT_EQ(a.world, 1);
  const GameEntry& b = p.log.Get(1);
  EXPECT_EQ(b.first_pass, second);
  EXPECT_EQ(b.last_pass, 1400);
  EXPECT_EQ(b.ended, GameEnd::kUnfinished);
  EXPECT_EQ(b.score, AfterPass(p, 1400).score);
  EXPECT_STREQ(GameEndText(a.ended), "left");
  EXPECT_STREQ(GameEndText(b.ended), "unfinished");
  EXPECT_STREQ(GameEndText(GameEnd::kGameOver), "game over");
}

TEST(GameLog, ANewRunForgetsTheGamesOfTheLastOne) {
  Played p;
  Play({{1, kStart}, {300, 0}}, 300, &p);
  ASSERT_EQ(p.log.Count(), 1);
  p.log.Reset();
  EXPECT_EQ(p.log.Count(), 0);
}

TEST(GameLog, AFullLogKeepsTheBestGames) {
  // The record set by hand: game k scores k % 7 * 100, so the full log drops
  // the lowest scores, earliest first, and keeps the rest in order of play.
  GameLog log;
  log.Reset();
  const int games = kMaxGamesPerRun + 10;
  long long pass = 0;
  for (int k = 0; k < games; ++k) {
    gamestate = kStateNextWorld;
    play.score = 0;
    log.AfterPass(++pass);
    gamestate = kStateGameOver;
    play.score = k % 7 * 100;
    log.AfterPass(++pass);
    gamestate = kStateTitle;
    log.AfterPass(++pass);
  }
  ASSERT_EQ(log.Count(), kMaxGamesPerRun);
  EXPECT_EQ(log.Dropped(), 10);
  // Games 0, 7, 14, ... 63 (score 0) went.
  EXPECT_EQ(log.Get(0).first_pass, 1 * 3 + 1);
  for (int i = 1; i < log.Count(); ++i) {
    ASSERT_LT(log.Get(i - 1).first_pass, log.Get(i).first_pass);
    ASSERT_EQ(log.Get(i).ended, GameEnd::kGameOver);
  }
  int zeros = 0;
  for (int i = 0; i < log.Count(); ++i) zeros += log.Get(i).score == 0;
  EXPECT_EQ(zeros, (games + 6) / 7 - 10);
}

}  // namespace
