// The new-game reset that state 0 makes before the title menu.
#include <gtest/gtest.h>

#include <cstring>

#include "play/world.h"
#include "shell/state.h"
#include "state/play_context.h"

namespace {

// A context full of leftovers from a long game.
PlayContext Leftovers() {
  PlayContext pc;
  // The fill gives every field not named below an odd value that is neither 0 nor a starting
  // value, so one that the reset forgets is noticed.
  std::memset(&pc, 0x5A, sizeof pc);
  pc.world = 31;
  pc.score = 987650;
  pc.lives = 0;
  pc.bonus_lives = 9;
  pc.ship_dead = 1;
  pc.ship_x = 3.5f;
  pc.ship_vx = -2.25f;
  pc.landed = 1;
  pc.cols = 8;
  pc.rows = 6;
  std::memset(pc.grid, 1, sizeof pc.grid);
  pc.grid[0] = 0;
  // The grid is stored column by column, so this is column 2, row 1. Like cell 0 it lies in the 6
  // x 3 block, and the reset has to fill it again.
  pc.grid[2 * kGridRows + 1] = 0;
  pc.max_shots = 6;
  pc.rapid_fire = 16;
  for (PlayerShot& s : pc.shots) s = PlayerShot{100, 50, 1};
  for (EnemyShot& s : pc.enemy_shots) s = EnemyShot{10.0f, 20.0f, 3.0f, 1};
  return pc;
}

TEST(NewGameReset, SetsEveryValueAGameStartsWith) {
  PlayContext pc = Leftovers();
  // The ship's row is kept in the global Sprite table and not in the context, so it needs its own
  // wrong value.
  Sprite[0].y = 7;
  NewGameReset(pc);
  EXPECT_EQ(pc.world, 1);
  EXPECT_EQ(pc.score, 0);
  EXPECT_EQ(pc.lives, 3);
  EXPECT_EQ(pc.bonus_lives, 0);
  EXPECT_EQ(pc.ship_dead, 0);
  EXPECT_EQ(pc.ship_x, 144.0f);
  EXPECT_EQ(pc.ship_vx, 0.0f);
  EXPECT_EQ(Sprite[0].y, 192);
  EXPECT_EQ(pc.landed, 0);
  EXPECT_EQ(pc.cols, 6);
  EXPECT_EQ(pc.rows, 3);
  EXPECT_EQ(pc.form_x, 0);
  EXPECT_EQ(pc.form_y, 9);
  EXPECT_EQ(pc.form_dir, 1);
  EXPECT_EQ(pc.alive, 18);
  EXPECT_EQ(pc.enemy_fire_rate, 20);
  EXPECT_EQ(pc.max_enemy_shots, 40);
  EXPECT_EQ(pc.march_tick, 0);
  EXPECT_EQ(pc.march_speed, 50);
  EXPECT_EQ(pc.max_shots, 3);
  EXPECT_EQ(pc.rapid_fire, 10);
  EXPECT_EQ(pc.shot_tick, 20);
}

TEST(NewGameReset, FillsOnlyTheSixByThreeBlock) {
  PlayContext pc = Leftovers();
  // The copy has to be taken before the reset, as it is the measure for the cells outside the
  // block.
  PlayContext before = pc;
  NewGameReset(pc);
  for (int c = 0; c < kGridCols; ++c) {
    for (int r = 0; r < kGridRows; ++r) {
      int i = c * kGridRows + r;
      if (c < 6 && r < 3) {
        EXPECT_EQ(pc.grid[i], 1) << "cell " << c << "," << r;
      } else {
        EXPECT_EQ(pc.grid[i], before.grid[i]) << "cell " << c << "," << r << " outside the block was touched";
      }
    }
  }
}

TEST(NewGameReset, EmptiesAllFiftyPlayerShotSlotsAndTheEnemyShots) {
  PlayContext pc = Leftovers();
  NewGameReset(pc);
  // All slots are checked, not just the 3 that a new game uses, because max_shots grows in later
  // worlds and InitWorld does not empty the slots it adds.
  for (int i = 0; i < kPlayerShotSlots; ++i) {
    EXPECT_EQ(pc.shots[i].active, 0) << "slot " << i;
    EXPECT_EQ(pc.shots[i].x, 0) << "slot " << i;
    EXPECT_EQ(pc.shots[i].y, 0) << "slot " << i;
  }
  for (int i = 0; i < kEnemyShotSlots; ++i) EXPECT_EQ(pc.enemy_shots[i].active, 0) << "slot " << i;
}

}  // namespace
