// The fingerprint of the game state that recordings carry: a change to any
// piece of state that decides how the game goes on must change it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "draw/anim.h"
#include "draw/input.h"
#include "effects/explosion.h"
#include "effects/starfield.h"
#include "harness/checksum.h"
#include "screens/title.h"
#include "shell/state.h"

namespace {

struct Change {
  const char* what;
  std::function<void()> apply;
};

TEST(StateChecksum, SeesEveryPartOfTheState) {
  const Change changes[] = {
      {"score", [] { play.score += 50; }},
      {"last grid cell", [] { play.grid[kGridCols * kGridRows - 1] ^= 1; }},
      {"ship x by one float step", [] { play.ship_x = std::nextafter(play.ship_x, 1000.0f); }},
      {"last enemy shot speed", [] { play.enemy_shots[kEnemyShotSlots - 1].speed += 0.5f; }},
      {"last player shot", [] { play.shots[kPlayerShotSlots - 1].active ^= 1; }},
      {"over timer", [] { play.over_timer -= 1; }},
      {"game state", [] { gamestate = gamestate == kStatePlay ? kStateTitle : kStatePlay; }},
      {"a latch", [] { play_okay ^= 1; }},
      {"pause latch", [] { old_start ^= 1; }},
      {"blink counter", [] { draw += 2; }},
      {"ship marker", [] { Sprite[0].x += 1; }},
      {"title credit", [] { title_view.credit_x -= 1; }},
      {"firework clock", [] { Artifice.last_tick += 1; }},
      {"monster animation", [] { Monster.frame_no += 1; }},
      {"last explosion", [] { explosion[kExplosionSlots - 1].frame_no += 1; }},
      {"last star", [] { stars[319] += 1; }},
      {"star counter", [] { m += 1; }},
      {"random numbers drawn", [] { NextRand(); }},
      {"clock", [] { CountPresent(); }},
  };
  for (const Change& c : changes) {
    const Game saved = game;
    uint64_t before = StateChecksum();
    c.apply();
    EXPECT_NE(StateChecksum(), before) << c.what;
    // Put back as a seek puts a saved state back: the checksum is the state's
    // again, so it reads nothing outside the game record.
    game = saved;
    EXPECT_EQ(StateChecksum(), before) << c.what << " put back";
  }
}

}  // namespace
