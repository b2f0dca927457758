// Setting up each world, and the new game that puts the first one back.
#include "play/world.h"
#include "play_fixture.h"

namespace {

using WorldTest = PlayTest;

// One table row: the world to set up and what InitWorld must leave in the context for it. A -1
// stands for a field that InitWorld must not write in that world.
struct WorldCase {
  int world;
  int cols, rows, march_speed;
  int max_shots, rapid_fire;  // -1: left as they were
};

class WorldTable : public PlayTest, public ::testing::WithParamInterface<WorldCase> {};

TEST_P(WorldTable, SizeSpeedAndShotsByWorld) {
  const WorldCase& c = GetParam();
  play.world = c.world;
  // Neither 2 nor 7 is among the values the table expects to be written (4, 5, 6 and 12, 14, 16),
  // so a kept mark can't be confused with a set value.
  play.max_shots = 2;  // marks that tell a kept value from a written one
  play.rapid_fire = 7;
  InitWorld(play);
  EXPECT_EQ(play.cols, c.cols);
  EXPECT_EQ(play.rows, c.rows);
  EXPECT_EQ(play.march_speed, c.march_speed);
  // The count must match a full window: world 20 with 8 columns and 5 rows gives 40.
  EXPECT_EQ(play.alive, c.cols * c.rows);
  EXPECT_EQ(play.max_shots, c.max_shots < 0 ? 2 : c.max_shots);
  EXPECT_EQ(play.rapid_fire, c.rapid_fire < 0 ? 7 : c.rapid_fire);
  for (int col = 0; col < c.cols; ++col) {
    for (int row = 0; row < c.rows; ++row) EXPECT_EQ(Cell(play, col, row), 1) << col << "," << row;
  }
}

// The worlds sit on both sides of a change: 4 and 5 for the seventh column, 14 and 15 for the
// eighth column and the first written shot values, 32 and 33 for the last speed. World 100 shows
// that the values of world 33 still hold far beyond it.
INSTANTIATE_TEST_SUITE_P(
    World, WorldTable,
    ::testing::Values(WorldCase{1, 6, 3, 50, -1, -1}, WorldCase{4, 6, 3, 50, -1, -1}, WorldCase{5, 7, 3, 50, -1, -1},
                      WorldCase{9, 7, 3, 54, -1, -1}, WorldCase{10, 7, 4, 54, -1, -1}, WorldCase{14, 7, 4, 54, -1, -1},
                      WorldCase{15, 8, 4, 54, 4, 12}, WorldCase{16, 8, 4, 54, 4, 12}, WorldCase{17, 8, 4, 58, 4, 12},
                      WorldCase{19, 8, 4, 58, 4, 12}, WorldCase{20, 8, 5, 58, 5, 14}, WorldCase{24, 8, 5, 58, 5, 14},
                      WorldCase{25, 8, 6, 62, 6, 16}, WorldCase{32, 8, 6, 62, 6, 16}, WorldCase{33, 8, 6, 66, 6, 16},
                      WorldCase{100, 8, 6, 66, 6, 16}),
    [](const ::testing::TestParamInfo<WorldCase>& i) { return "World" + std::to_string(i.param.world); });

TEST_F(WorldTest, ResetsTheFormationAndTimersAndKeepsTheRest) {
  play.world = 2;
  // With the whole grid empty, a count of 18 can't rest on monsters left from before.
  for (int i = 0; i < kGridCols * kGridRows; ++i) play.grid[i] = 0;
  Cell(play, 7, 5) = 1;  // outside the 6 x 3 window: left alone
  Cell(play, 12, 8) = 1;
  // Each field that InitWorld writes starts at a value other than the one expected afterwards, so
  // a missing write fails the test.
  play.form_x = -48;
  play.form_y = 97;
  play.form_dir = -1;
  play.march_tick = 13;
  play.ship_x = 12.5f;
  play.ship_vx = -2.6f;
  play.ship_dead = 1;
  play.respawn_timer = 77;
  play.landed = 1;
  play.lives = 0;
  play.score = 4321;
  play.bonus_lives = 1;
  play.shot_tick = 5;
  play.world_cleared = 1;
  play.clear_timer = 0;
  play.intro_timer = 0;
  play.over_timer = 12;
  play.shots[1] = {40, 50, 1};
  play.enemy_shots[4] = {1.5f, 2.5f, 0.5f, 1};
  Sprite[0].x = 33;
  play_sound = play_ingame = 0;
  gamestate = kStateNextWorld;

  InitWorld(play);

  EXPECT_EQ(play.form_x, 0);
  EXPECT_EQ(play.form_y, 9);
  EXPECT_EQ(play.form_dir, 1);
  EXPECT_EQ(play.march_tick, 0);
  EXPECT_EQ(play.alive, 18);
  EXPECT_EQ(Cell(play, 7, 5), 1);
  EXPECT_EQ(Cell(play, 12, 8), 1);
  // Columns and rows count from 0, so (6, 0) and (0, 3) are the first cells past the right and
  // lower edges of the 6 x 3 window. Still 0, they show that the fill stops there.
  EXPECT_EQ(Cell(play, 6, 0), 0);
  EXPECT_EQ(Cell(play, 0, 3), 0);
  EXPECT_EQ(play.ship_x, 144.0f);
  EXPECT_EQ(play.world_cleared, 0);
  EXPECT_EQ(play.clear_timer, 250);
  EXPECT_EQ(play.intro_timer, 250);
  EXPECT_EQ(play.over_timer, 60);
  EXPECT_EQ(play_sound, 1);
  EXPECT_EQ(play_ingame, 1);
  EXPECT_EQ(gamestate, kStatePlay);
  // carried over from the last world
  EXPECT_EQ(play.world, 2);
  EXPECT_EQ(play.ship_vx, -2.6f);
  EXPECT_EQ(play.ship_dead, 1);
  EXPECT_EQ(play.respawn_timer, 77);
  EXPECT_EQ(play.landed, 1);
  EXPECT_EQ(play.lives, 0);
  EXPECT_EQ(play.score, 4321);
  EXPECT_EQ(play.bonus_lives, 1);
  EXPECT_EQ(play.shot_tick, 5);
  EXPECT_EQ(play.shots[1].active, 1);
  EXPECT_EQ(play.enemy_shots[4].active, 1);
  EXPECT_EQ(Sprite[0].x, 33);
}

// World 27 leaves 8 x 6 monsters, 6 shots and a rapid_fire of 16. InitWorld does not write the
// shot values in world 1, so the 3 and 10 expected below must come from NewGameReset.
TEST_F(WorldTest, ANewGameStartsSmallAgainAfterABigWorld) {
  play.world = 27;
  InitWorld(play);
  play.score = 777;
  play.lives = 1;
  play.bonus_lives = 2;
  play.ship_vx = 3.0f;
  play.shots[5] = {100, 100, 1};
  play.enemy_shots[39] = {1.0f, 1.0f, 1.0f, 1};
  Cell(play, 0, 0) = 0;

  // The reset has to come first: it puts world back to 1, and InitWorld picks the size from world.
  // The other way round the formation would be sized for world 27.
  NewGameReset(play);
  play.world_cleared = 0;
  InitWorld(play);

  EXPECT_EQ(play.world, 1);
  EXPECT_EQ(play.score, 0);
  EXPECT_EQ(play.lives, 3);
  EXPECT_EQ(play.bonus_lives, 0);
  EXPECT_EQ(play.cols, 6);
  EXPECT_EQ(play.rows, 3);
  EXPECT_EQ(play.alive, 18);
  EXPECT_EQ(play.max_shots, 3);
  EXPECT_EQ(play.rapid_fire, 10);
  EXPECT_EQ(play.march_speed, 50);
  EXPECT_EQ(play.shot_tick, 20);
  EXPECT_EQ(play.ship_vx, 0.0f);
  EXPECT_EQ(Cell(play, 0, 0), 1);
  // World 27 filled this cell, the last of its 8 x 6 window, and neither call clears cells outside
  // 6 x 3.
  EXPECT_EQ(Cell(play, 7, 5), 1);  // stale, outside the window
  for (const PlayerShot& s : play.shots) EXPECT_EQ(s.active, 0);
  for (const EnemyShot& s : play.enemy_shots) EXPECT_EQ(s.active, 0);

  // Up to world 25 the newly used slots come in inactive.
  play.world = 25;
  InitWorld(play);
  EXPECT_EQ(play.max_shots, 6);
  // InitWorld raises max_shots from 3 to 6 but leaves the slots as they are. Slot 5 was active in
  // the old game, so it is free here only because NewGameReset emptied it.
  for (int i = 0; i < play.max_shots; ++i) EXPECT_EQ(play.shots[i].active, 0) << i;
}

}  // namespace
