// The game record holds the whole running game: a copy of it taken at any
// pass and put back makes the game play on exactly as it did from there,
// random numbers included. (What a replay needs beside it: HACKING.md.)
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "draw/input.h"
#include "effects/explosion.h"
#include "effects/starfield.h"
#include "harness/checksum.h"
#include "play/world.h"
#include "shell/state.h"
#include "state/game.h"
#include "support/memory_backend.h"

namespace {

static_assert(std::is_trivially_copyable_v<Game>, "a snapshot is a plain copy");

// The buttons of a pass: sweeps left and right with the fire button held,
// never START (the pause loop presents passes of its own) nor SELECT.
uint32_t ButtonsOf(long long pass) {
  uint32_t fire = 1u << kButtonX;
  return (pass / 90) % 2 ? fire | (1u << kButtonLeft) : fire | (1u << kButtonRight);
}

// One pass of the frame loop, as the harness runs it.
void Pass() {
  RunStateHandler(play);
  CountPresent();
  SetButtons(ButtonsOf(PresentCount()));
}

// The state checks of the next passes.
std::vector<uint64_t> Play(int passes) {
  std::vector<uint64_t> checks;
  for (int i = 0; i < passes; ++i) {
    Pass();
    checks.push_back(StateChecksum());
  }
  return checks;
}

TEST(Snapshot, RestoringTheGameRecordReplaysThePassesThatFollowed) {
  ASSERT_TRUE(LoadMemoryAssets());
  // A game as the title leaves it when PLAY is chosen: on to the next-world
  // screen of world 1.
  SetStartValues(play);
  init_starfield();
  InitExplosion();
  NewGameReset(play);
  BeginGame(play);
  gamestate = kStateNextWorld;
  Play(400);  // into the first world, fighting
  ASSERT_EQ(gamestate, kStatePlay);

  const Game snapshot = game;
  const uint64_t at_snapshot = StateChecksum();
  const long long draws = RandCalls();
  const std::vector<uint64_t> first = Play(900);
  ASSERT_GT(RandCalls(), draws + 100) << "the monsters fired: random numbers were drawn";
  ASSERT_NE(play.score, snapshot.play.score) << "monsters were hit";

  game = snapshot;
  EXPECT_EQ(StateChecksum(), at_snapshot);
  EXPECT_EQ(Play(900), first);
}

}  // namespace
