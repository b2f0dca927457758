// The ship's steering, the fire test and the flight of the player shots.
#include <vector>

#include "play/play_frame.h"
#include "play/ship.h"
#include "play_fixture.h"
#include "support/case_name.h"

namespace {

using ShipTest = PlayTest;

// One position of the controls, held for a number of frames. Both flags false means released.
struct Stick {
  bool left, right;
  int frames;
};

// A start and a run of holds played one after another. The expect entries must be in rising frame
// order, because the test walks them with a single index.
struct SteerCase {
  const char* name;
  float start_x, start_vx;
  std::vector<Stick> holds;
  // ship_x and ship_vx expected after the listed frame (1-based, counted over
  // all holds); every value is the exact single-precision result.
  std::vector<std::tuple<int, float, float>> expect;
};

void Steer(const Stick& h) {
  // Builds the complete button state, so a button held in the previous step is released unless it
  // is set again.
  uint32_t mask = (h.left ? 1u << kButtonLeft : 0) | (h.right ? 1u << kButtonRight : 0);
  SetButtons(mask);
  SteerShip(play);
}

// Speed changes by 0.2 a frame and is added to the position in the same frame. Right tops out near
// 4 and left near -3, where the speed alternates with a value 0.2 lower. Released, the ship slows
// by 0.2 a frame; steering against its motion slows it by 0.4, as from 4.0 to 3.6 on frame 21. The
// long decimals are the float rounding that builds up, so a change in the order of the sums can
// break them.
const SteerCase kSteerCases[] = {
    {"RightFromRest",
     144.0f,
     0.0f,
     {{false, true, 24}},
     {{1, 144.2f, 0.2f},
      {18, 178.199997f, 3.60000062f},
      {19, 182.0f, 3.80000067f},
      {20, 186.0f, 4.00000048f},
      {21, 189.800003f, 3.80000043f},
      {22, 193.800003f, 4.00000048f},
      {23, 197.600006f, 3.80000043f},
      {24, 201.600006f, 4.00000048f}}},
    {"LeftFromRest",
     144.0f,
     0.0f,
     {{true, false, 18}},
     {{14, 123.000008f, -2.80000043f},
      {15, 120.000008f, -3.00000048f},
      {16, 117.200005f, -2.80000043f},
      {17, 114.200005f, -3.00000048f}}},
    {"ReleaseRightAtFullSpeed",
     144.0f,
     0.0f,
     {{false, true, 20}, {false, false, 21}},
     {{20, 186.0f, 4.00000048f}, {39, 224.0f, 0.199999854f}, {40, 224.0f, 0.0f}, {41, 224.0f, 0.0f}}},
    {"ReleaseLeftAtFullSpeed",
     144.0f,
     0.0f,
     {{true, false, 15}, {false, false, 17}},
     {{15, 120.000008f, -3.00000048f}, {30, 99.0000076f, -3.27825553e-08f}, {31, 99.0000076f, 0.0f}}},
    {"SwitchFromFullRightToLeft",
     144.0f,
     0.0f,
     {{false, true, 20}, {true, false, 13}},
     {{21, 189.600006f, 3.60000038f},
      {25, 200.0f, 2.0f},
      {29, 204.0f, 0.399999857f},
      {30, 204.0f, 0.0f},
      {31, 203.800003f, -0.200000003f},
      {32, 203.400009f, -0.400000006f},
      {33, 202.800003f, -0.600000024f}}},
    {"BothFromRest", 144.0f, 0.0f, {{true, true, 6}}, {{1, 144.0f, -2.98023228e-09f}, {6, 144.0f, -2.98023228e-09f}}},
    {"BothAtFullRight",
     144.0f,
     0.0f,
     {{false, true, 20}, {true, true, 4}},
     {{21, 190.0f, 4.00000048f}, {24, 202.0f, 4.00000048f}}},
    {"BothAtFullLeft",
     144.0f,
     0.0f,
     {{true, false, 15}, {true, true, 8}},
     {{16, 117.400009f, -2.60000038f}, {23, 99.2000198f, -2.60000038f}}},
    // Into the left wall and off it again: held at 0 with no speed, then
    // starting from rest.
    {"LeftWall",
     1.0f,
     -3.0f,
     {{true, false, 4}, {false, true, 2}},
     {{1, 0.0f, 0.0f}, {2, 0.0f, 0.0f}, {4, 0.0f, 0.0f}, {5, 0.2f, 0.2f}, {6, 0.600000024f, 0.4f}}},
    {"RightWall",
     286.0f,
     4.0f,
     {{false, true, 4}, {true, false, 2}},
     {{1, 288.0f, 0.0f}, {2, 288.0f, 0.0f}, {4, 288.0f, 0.0f}, {5, 287.799988f, -0.2f}, {6, 287.399994f, -0.4f}}},
};

class SteerTable : public PlayTest, public ::testing::WithParamInterface<SteerCase> {};

// Floats are compared exactly on purpose: the values above are the results of single-precision
// steps, and a tolerance would hide a change in how they are computed.
TEST_P(SteerTable, SpeedAndPositionAreTheSingleResults) {
  const SteerCase& c = GetParam();
  play.ship_x = c.start_x;
  play.ship_vx = c.start_vx;
  int frame = 0;
  size_t next = 0;
  for (const Stick& h : c.holds) {
    for (int i = 0; i < h.frames; ++i) {
      Steer(h);
      ++frame;
      // Frames without an entry are played but not checked.
      if (next < c.expect.size() && std::get<0>(c.expect[next]) == frame) {
        EXPECT_EQ(play.ship_x, std::get<1>(c.expect[next])) << "ship_x after frame " << frame;
        EXPECT_EQ(play.ship_vx, std::get<2>(c.expect[next])) << "ship_vx after frame " << frame;
        ++next;
      }
    }
  }
  // An entry that is out of order or past the last hold would never match and would be skipped
  // silently without this check.
  EXPECT_EQ(next, c.expect.size()) << "some expected frames were never reached";
}

INSTANTIATE_TEST_SUITE_P(Ship, SteerTable, ::testing::ValuesIn(kSteerCases),
                         [](const ::testing::TestParamInfo<SteerCase>& i) { return std::string(i.param.name); });

// The button stays held against the wall. If the wall stopped the position but not the speed,
// ship_vx would build up again, so both are checked on each frame.
TEST_F(ShipTest, TheWallHoldsTheShipAtRestOnEveryFrame) {
  play.ship_x = 1.0f;
  play.ship_vx = -3.0f;
  Hold({kButtonLeft});
  for (int i = 0; i < 30; ++i) {
    SteerShip(play);
    ASSERT_EQ(play.ship_x, 0.0f) << "frame " << i + 1;
    ASSERT_EQ(play.ship_vx, 0.0f) << "frame " << i + 1;
  }
}

// A ship position and the whole-pixel x of the shot fired from it.
struct FireCase {
  float ship_x;
  int expected_x;
};

class FirePosition : public PlayTest, public ::testing::WithParamInterface<FireCase> {};

// 8 is added first and the sum is then cut: 144.99 + 8 = 152.99 gives 152. The order matters for
// 0.99999994, where cutting first would give 8 and not 9.
TEST_P(FirePosition, ShotStartsEightRightOfTheShipTruncated) {
  play.ship_x = GetParam().ship_x;
  Sprite[0].x = 50;  // the marker's x plays no part; its y gives the shot's
  Hold({kButtonX});
  FireShot(play);
  ASSERT_EQ(play.shots[0].active, 1);
  EXPECT_EQ(play.shots[0].x, GetParam().expected_x);
  EXPECT_EQ(play.shots[0].y, 192);
  // A shot that is fired restarts the wait for the next one.
  EXPECT_EQ(play.shot_tick, 0);
  EXPECT_EQ(Audio(), std::vector<std::string>{"sfx_shoot00"});
}

INSTANTIATE_TEST_SUITE_P(Ship, FirePosition,
                         ::testing::Values(FireCase{0.0f, 8}, FireCase{288.0f, 296}, FireCase{100.9f, 108},
                                           FireCase{144.99f, 152},
                                           // the single sum rounds up to 9.0 before the truncation
                                           FireCase{0.99999994f, 9}),
                         [](const ::testing::TestParamInfo<FireCase>& i) {
                           return "ShipX" + CaseFloat(i.param.ship_x);
                         });

// A rapid_fire level, the frames since the last shot, and whether that is long enough.
struct DelayCase {
  int rapid_fire;
  int shot_tick;
  bool fires;
};

class FireDelay : public PlayTest, public ::testing::WithParamInterface<DelayCase> {};

// The wait is 20 - rapid_fire frames, so level 12 fires at tick 8 and not at 7. A refused shot
// leaves the count alone, and FireShot does not advance it: that is EndPlayFrame's part.
TEST_P(FireDelay, NeedsTwentyLessRapidFireFrames) {
  play.rapid_fire = GetParam().rapid_fire;
  play.shot_tick = GetParam().shot_tick;
  Hold({kButtonX});
  FireShot(play);
  EXPECT_EQ(play.shots[0].active, GetParam().fires ? 1 : 0);
  EXPECT_EQ(play.shot_tick, GetParam().fires ? 0 : GetParam().shot_tick);
  EXPECT_EQ(CountAudio("sfx_shoot00"), GetParam().fires ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Ship, FireDelay,
                         ::testing::Values(DelayCase{10, 9, false}, DelayCase{10, 10, true}, DelayCase{12, 7, false},
                                           DelayCase{12, 8, true}, DelayCase{14, 5, false}, DelayCase{14, 6, true},
                                           DelayCase{16, 3, false}, DelayCase{16, 4, true}),
                         [](const ::testing::TestParamInfo<DelayCase>& i) {
                           return "RapidFire" + CaseNumber(i.param.rapid_fire) + "Tick" + CaseNumber(i.param.shot_tick);
                         });

TEST_F(ShipTest, NoFireWithoutTheButtonOrAfterTheWorldIsCleared) {
  FireShot(play);
  EXPECT_EQ(play.shots[0].active, 0);
  Hold({kButtonLeft, kButtonRight, kButtonUp, kButtonStart});
  FireShot(play);
  EXPECT_EQ(play.shots[0].active, 0);
  // The right button and a finished wait are both there now, so world_cleared is what stops the
  // shot.
  Hold({kButtonX});
  play.world_cleared = 1;
  FireShot(play);
  EXPECT_EQ(play.shots[0].active, 0);
  // Still 20 after three refusals: a refused shot does not restart the wait.
  EXPECT_EQ(play.shot_tick, 20);
  EXPECT_TRUE(Audio().empty());
}

TEST_F(ShipTest, TakesTheLowestFreeSlotOfThoseInUse) {
  play.shots[0] = {10, 50, 1};
  play.shots[2] = {10, 60, 1};
  Hold({kButtonX});
  FireShot(play);
  EXPECT_EQ(play.shots[1].active, 1);
  // The ship starts at 144, and the shot leaves 8 to its right.
  EXPECT_EQ(play.shots[1].x, 152);

  // Every slot in use busy: slot 3 lies beyond max_shots and is not taken.
  play.shot_tick = 20;
  ClearAudioLog();
  FireShot(play);
  EXPECT_EQ(play.shots[3].active, 0);
  // The count is kept when no slot is free, so the shot goes off at once when slot 3 comes into
  // use below.
  EXPECT_EQ(play.shot_tick, 20);
  EXPECT_TRUE(Audio().empty());

  // World 15 brings slot 3 into use.
  play.max_shots = 4;
  FireShot(play);
  EXPECT_EQ(play.shots[3].active, 1);
}

// The tick starts high enough to fire on frame 1. It then counts from 0 and reaches the delay of
// 10 on frames 11 and 21. The second slot is freed on frame 80, which gives the shot on 81.
TEST_F(ShipTest, HeldFireShootsEveryTenFramesAndWaitsForAFreeSlot) {
  // One play frame's share of the shot steps: fire test, flight, count.
  Hold({kButtonX});
  std::vector<int> fired_on;
  for (int frame = 1; frame <= 90; ++frame) {
    int before = CountAudio("sfx_shoot00");
    FireShot(play);
    // The sound is the sign that a shot left, as FireShot returns nothing that is read here.
    if (CountAudio("sfx_shoot00") > before) fired_on.push_back(frame);
    // Flight follows the fire test, so a new shot makes its first move on the frame it is fired.
    // The other order would shift the frames on which slots come free.
    MovePlayerShots(play);
    play.shot_tick += 1;
  }
  // Three shots fill the slots; the first is freed by its 70th move on frame
  // 70, so the next leaves on frame 71.
  EXPECT_EQ(fired_on, (std::vector<int>{1, 11, 21, 71, 81}));
}

// Each move takes 3 off y: 192 - 3 = 189 after the first, 192 - 207 = -15 after the 69th, and -18
// after the 70th, which frees the slot but leaves y as it is.
TEST_F(ShipTest, AShotIsSeenAtY189FirstAndFreedByItsSeventiethMove) {
  play.shots[0] = {152, 192, 1};
  std::vector<int> ys;
  int moves = 0;
  // The limit of 100 ends the loop even if the shot is never freed.
  while (play.shots[0].active && moves < 100) {
    MovePlayerShots(play);
    ++moves;
    if (play.shots[0].active) ys.push_back(play.shots[0].y);
  }
  EXPECT_EQ(moves, 70);
  EXPECT_EQ(play.shots[0].y, -18);
  ASSERT_EQ(ys.size(), 69u);
  EXPECT_EQ(ys.front(), 189);
  EXPECT_EQ(ys.back(), -15);
}

TEST_F(ShipTest, OnlyTheSlotsInUseMove) {
  play.shots[1] = {20, 100, 1};
  play.shots[3] = {20, 100, 1};  // beyond max_shots 3
  MovePlayerShots(play);
  EXPECT_EQ(play.shots[1].y, 97);
  EXPECT_EQ(play.shots[3].y, 100);
}

// The shot takes the ship's x before steering, 100.9 + 8 cut to 108, and then moves once, to 189.
// The ship goes on by 3.8, since holding right at speed 4.0 gives 3.8, and the marker is set last,
// from the new position.
TEST_F(ShipTest, AShotStartsFromTheShipBeforeThisFramesMove) {
  for (int c = 0; c < play.cols; ++c) {
    for (int r = 0; r < play.rows; ++r) Cell(play, c, r) = 0;
  }
  // One monster stays alive so that the world is not cleared, well away from the shot's path.
  Cell(play, 0, 0) = 1;
  play.alive = 1;
  play.ship_x = 100.9f;
  play.ship_vx = 4.0f;
  Hold({kButtonX, kButtonRight});
  PlayFrame(play);
  ASSERT_EQ(play.shots[0].active, 1);
  EXPECT_EQ(play.shots[0].x, 108);
  EXPECT_EQ(play.shots[0].y, 189);
  EXPECT_EQ(play.ship_x, 104.700005f);
  EXPECT_EQ(Sprite[0].x, 104);
}

TEST_F(ShipTest, ALostOrLandedShipNeitherFiresNorMovesButItsShotsFlyOn) {
  for (int flag = 0; flag < 2; ++flag) {
    // A full reset between the two rounds, so the flag set in the first does not carry over into
    // the second.
    SetUp();
    (flag ? play.landed : play.ship_dead) = 1;
    play.ship_vx = 2.0f;
    play.shots[0] = {20, 150, 1};
    Hold({kButtonX, kButtonRight});
    PlayFrame(play);
    EXPECT_EQ(play.ship_x, 144.0f) << (flag ? "landed" : "lost");
    // The speed is unchanged as well: steering is skipped as a whole, so not even the slowing down
    // takes place.
    EXPECT_EQ(play.ship_vx, 2.0f);
    EXPECT_EQ(play.shots[0].y, 147);
    // Slot 0 is busy with the earlier shot, so a new one would have shown up in slot 1.
    EXPECT_EQ(play.shots[1].active, 0);
  }
}

}  // namespace
