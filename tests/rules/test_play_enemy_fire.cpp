// The monsters' fire, the fall of their shots and the loss of the ship.
#include <cmath>

#include "play/enemy_fire.h"
#include "play_fixture.h"
#include "support/case_name.h"

namespace {

using EnemyFireTest = PlayTest;

struct HitCase {
  int x1, y1, rad1, x2, y2, rad2;
  int expected;
};

class IsHitTable : public ::testing::TestWithParam<HitCase> {};

// The radii add up to 11 in each case. Centres 10 apart overlap; at exactly 11 the circles only
// touch, which is no hit.
TEST_P(IsHitTable, CirclesOverlapOnlyWhenStrictlyCloserThanTheirRadii) {
  const HitCase& c = GetParam();
  EXPECT_EQ(IsHit(c.x1, c.y1, c.rad1, c.x2, c.y2, c.rad2), c.expected);
}

// The diagonal cases show that true distance counts, not each axis alone: 8 and 8 give 128, above
// 11 * 11 = 121, while 7 and 8 give 113. In the last two cases 65536 squared is 2^32, which cut to
// 32 bits would be 0 and look like a direct hit.
INSTANTIATE_TEST_SUITE_P(EnemyFire, IsHitTable,
                         ::testing::Values(HitCase{0, 0, 3, 10, 0, 8, 1}, HitCase{0, 0, 3, 11, 0, 8, 0},
                                           HitCase{0, 0, 3, 12, 0, 8, 0}, HitCase{0, 0, 3, -10, 0, 8, 1},
                                           HitCase{0, 0, 3, 0, -11, 8, 0}, HitCase{160, 218, 3, 160, 208, 8, 1},
                                           HitCase{160, 219, 3, 160, 208, 8, 0}, HitCase{168, 216, 3, 160, 208, 8, 0},
                                           HitCase{167, 216, 3, 160, 208, 8, 1},
                                           // far apart: rejected before any square could overflow
                                           HitCase{0, 0, 3, 65536, 0, 8, 0}, HitCase{0, 0, 3, 3, 65536, 8, 0}),
                         [](const ::testing::TestParamInfo<HitCase>& i) {
                           const HitCase& c = i.param;
                           return "Centres" + CaseNumber(c.x1) + "_" + CaseNumber(c.y1) + "And" + CaseNumber(c.x2) +
                                  "_" + CaseNumber(c.y2);
                         });

// A row-0 shot of a formation at form_y 9, as EnemyFire starts it.
void StartShot(int slot, float x, float y) { play.enemy_shots[slot] = {x, y, 0.0f, 1}; }

TEST_F(EnemyFireTest, AShotFallsFasterEachFrameAndBurstsAtTheGroundLine) {
  // With the ship already lost the shot is not tested against it and can fall all the way to the
  // ground.
  play.ship_dead = 1;
  StartShot(0, 14.0f, 16.0f);
  std::vector<float> ys;
  int frames = 0;
  // The limit of 200 frames ends the loop even if the shot never bursts.
  while (play.enemy_shots[0].active && frames < 200) {
    MoveEnemyShots(play);
    ++frames;
    ys.push_back(play.enemy_shots[0].y);
  }
  ASSERT_GE(ys.size(), 3u);
  EXPECT_EQ(ys[0], 16.0f);
  EXPECT_EQ(ys[1], 16.0300007f);
  EXPECT_EQ(ys[2], 16.0900002f);
  // Each frame moves the shot by its speed and then adds 0.03 to the speed, so after n frames y is
  // 16 + 0.03 * n * (n - 1) / 2. That is 219.58 after 117 frames, still above the line, and 223.09
  // after 118. The burst is placed 8 left of and above the shot: 14 - 8 = 6 and 223 - 8 = 215.
  EXPECT_EQ(frames, 118);
  EXPECT_EQ(ys.back(), 223.089844f);
  EXPECT_EQ(Explosions(), (std::vector<std::tuple<int, int, int>>{{6, 215, 3}}));
}

// A shot's corner and whether it bursts there; ex and ey, the corner of the explosion, count only
// when it does.
struct BurstCase {
  float x, y;
  bool bursts;
  int ex, ey;
};

class BurstTable : public PlayTest, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(BurstTable, BurstsFromY220WithAGroundExplosion) {
  const BurstCase& c = GetParam();
  play.ship_dead = 1;
  StartShot(0, c.x, c.y);  // speed 0: the shot stays where it is this frame
  MoveEnemyShots(play);
  EXPECT_EQ(play.enemy_shots[0].active, c.bursts ? 0 : 1);
  if (c.bursts) {
    EXPECT_EQ(Explosions(), (std::vector<std::tuple<int, int, int>>{{c.ex, c.ey, 3}}));
  } else {
    EXPECT_TRUE(Explosions().empty());
  }
}

// The 8 is taken off before the fraction is cut: 221.9 gives 213.9 and so 213. At x 7.5 the result
// is -0.5, which becomes 0; cutting first would give 7 - 8 = -1. The nextafter case is the largest
// float below 220 and must not burst.
INSTANTIATE_TEST_SUITE_P(EnemyFire, BurstTable,
                         ::testing::Values(BurstCase{46.0f, 220.0f, true, 38, 212},
                                           BurstCase{46.0f, std::nextafter(220.0f, 0.0f), false, 0, 0},
                                           BurstCase{100.75f, 221.9f, true, 92, 213},
                                           BurstCase{7.5f, 230.0f, true, 0, 222}),
                         [](const ::testing::TestParamInfo<BurstCase>& i) {
                           return "X" + CaseFloat(i.param.x) + "Y" + CaseFloat(i.param.y);
                         });

struct ShipHitCase {
  float x, y;  // the shot's corner; its centre is 8 further right and down
  bool hits;
};

class ShipHitTable : public PlayTest, public ::testing::WithParamInterface<ShipHitCase> {};

// A hit frees the shot, marks the ship lost, takes one of the three lives and starts an explosion
// of kind 2. Its corner (128, 176) is 32 left of and above the ship's centre, which centres a
// frame of 64 on the ship.
TEST_P(ShipHitTable, ShotAgainstTheShipMarker) {
  const ShipHitCase& c = GetParam();
  Sprite[0].x = 144;  // ship centre (160, 208)
  StartShot(0, c.x, c.y);
  MoveEnemyShots(play);
  if (c.hits) {
    EXPECT_EQ(play.enemy_shots[0].active, 0);
    EXPECT_EQ(play.ship_dead, 1);
    EXPECT_EQ(play.lives, 2);
    EXPECT_EQ(Explosions(), (std::vector<std::tuple<int, int, int>>{{128, 176, 2}}));
  } else {
    EXPECT_EQ(play.enemy_shots[0].active, 1);
    EXPECT_EQ(play.ship_dead, 0);
    EXPECT_EQ(play.lives, 3);
    EXPECT_TRUE(Explosions().empty());
  }
}

// The first four cases sit on either side of the distance 11. The fractions show that the shot's
// position is cut to whole pixels before the test. At y 198 the centre is only 2 from the ship's,
// yet the test is skipped, as it starts just above 198.
INSTANTIATE_TEST_SUITE_P(EnemyFire, ShipHitTable,
                         ::testing::Values(ShipHitCase{152.0f, 210.0f, true},   // centre (160, 218)
                                           ShipHitCase{152.0f, 211.0f, false},  // (160, 219)
                                           ShipHitCase{160.0f, 208.0f, false},  // (168, 216)
                                           ShipHitCase{159.0f, 208.0f, true},   // (167, 216)
                                           ShipHitCase{159.9f, 208.9f, true},   // truncated to (167, 216)
                                           ShipHitCase{160.9f, 208.9f, false},  // truncated to (168, 216)
                                           ShipHitCase{152.0f, 198.0f, false},  // not tested at 198
                                           ShipHitCase{152.0f, std::nextafter(198.0f, 999.0f), true}),
                         [](const ::testing::TestParamInfo<ShipHitCase>& i) {
                           return "X" + CaseFloat(i.param.x) + "Y" + CaseFloat(i.param.y);
                         });

TEST_F(EnemyFireTest, TheHitTestUsesTheMarkerNotTheShipsNewPosition) {
  Sprite[0].x = 144;
  // Far from the marker at 144, so a test or an explosion that used ship_x would miss the expected
  // values.
  play.ship_x = 20.0f;
  StartShot(0, 152.0f, 205.0f);
  MoveEnemyShots(play);
  EXPECT_EQ(play.ship_dead, 1);
  EXPECT_EQ(Explosions(), (std::vector<std::tuple<int, int, int>>{{128, 176, 2}}));
}

// Slots are handled in rising order. Slot 3 takes the ship, and from then on ship_dead lets the
// shot in slot 7 fly on within the same call.
TEST_F(EnemyFireTest, OneFrameLosesAtMostOneShip) {
  StartShot(3, 152.0f, 205.0f);
  StartShot(7, 150.0f, 204.0f);
  MoveEnemyShots(play);
  EXPECT_EQ(play.lives, 2);
  EXPECT_EQ(play.enemy_shots[3].active, 0);
  EXPECT_EQ(play.enemy_shots[7].active, 1);
  EXPECT_EQ(Explosions().size(), 1u);
}

TEST_F(EnemyFireTest, ShotsPassALostShip) {
  play.ship_dead = 1;
  play.lives = 2;
  // The same spot hits a living ship in the tests above, so only ship_dead can explain the miss.
  StartShot(0, 152.0f, 205.0f);
  MoveEnemyShots(play);
  EXPECT_EQ(play.enemy_shots[0].active, 1);
  EXPECT_EQ(play.lives, 2);
  EXPECT_TRUE(Explosions().empty());
}

TEST_F(EnemyFireTest, NoFireAndNoDrawOnceTheLostShipsCountdownReaches120) {
  play.ship_dead = 1;
  play.respawn_timer = 120;
  // Counting draws shows more than the empty slots do: fire is a matter of chance, but a call that
  // returns early takes nothing from the random sequence.
  long long before = RandCalls();
  for (int i = 0; i < 500; ++i) EnemyFire(play);
  EXPECT_EQ(RandCalls(), before);
  for (const EnemyShot& s : play.enemy_shots) EXPECT_EQ(s.active, 0);

  play.respawn_timer = 121;
  EnemyFire(play);
  // At least one draw, since a call that decides to fire goes on to draw a column as well.
  EXPECT_GE(RandCalls(), before + 1);
}

TEST_F(EnemyFireTest, WithEverySlotFlyingTheDrawIsStillMade) {
  // Each slot gets its own x, so a shot overwritten by EnemyFire would show in the last loop.
  for (int i = 0; i < kEnemyShotSlots; ++i) StartShot(i, 10.0f + i, 50.0f);
  for (int i = 0; i < 400; ++i) {
    long long before = RandCalls();
    EnemyFire(play);
    // Exactly one draw: the decision to fire is drawn before the free slot matters, but no column
    // is drawn after it. The random sequence therefore moves on even when nothing can be fired.
    ASSERT_EQ(RandCalls(), before + 1) << "call " << i;
  }
  EXPECT_TRUE(Audio().empty());
  for (int i = 0; i < kEnemyShotSlots; ++i) EXPECT_EQ(play.enemy_shots[i].x, 10.0f + i);
}

TEST_F(EnemyFireTest, TheLowestMonsterOfAColumnFiresIntoTheLowestFreeSlot) {
  // Only column 3 has monsters (rows 0 and 1); every draw of another column
  // is one more draw and one more shooting sound.
  SetGrid({{3, 0}, {3, 1}});
  play.form_x = -16;
  play.form_y = 17;
  // With slots 0 and 1 taken, the lowest free one is slot 2, which the loop watches and empties
  // again after each shot.
  StartShot(0, 1.0f, 50.0f);
  StartShot(1, 1.0f, 50.0f);
  int fired = 0;
  bool saw_empty_column = false;
  for (int call = 0; call < 100000 && (fired < 5 || !saw_empty_column); ++call) {
    ClearAudioLog();
    long long before = RandCalls();
    EnemyFire(play);
    long long draws = RandCalls() - before;
    int sounds = CountAudio("sfx_shoot01");
    // The first draw decides whether to fire and makes no sound. A call that does not fire has 1
    // draw and 0 sounds; one that draws an empty column and then column 3 has 3 draws and 2
    // sounds.
    ASSERT_EQ(sounds, draws - 1) << "call " << call;
    ASSERT_EQ(static_cast<int>(Audio().size()), sounds);
    if (!play.enemy_shots[2].active) continue;
    ++fired;
    if (sounds >= 2) saw_empty_column = true;
    // Cells are 32 apart and the shot starts 14 right of and 7 below its cell's corner: x is 96 -
    // 16 + 14 = 94, and y is 32 + 17 + 7 = 56 for row 1, the lower of the two monsters.
    EXPECT_EQ(play.enemy_shots[2].x, 3 * 32 - 16 + 14.0f);
    EXPECT_EQ(play.enemy_shots[2].y, 1 * 32 + 17 + 7.0f);
    EXPECT_EQ(play.enemy_shots[2].speed, 0.0f);
    EXPECT_EQ(play.enemy_shots[3].active, 0);
    play.enemy_shots[2].active = 0;
  }
  EXPECT_GE(fired, 5);
  EXPECT_TRUE(saw_empty_column);
}

}  // namespace
