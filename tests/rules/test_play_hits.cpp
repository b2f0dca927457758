// Player shots against the formation: kills, score, extra lives, speed-ups.
#include "play/formation.h"
#include "play/hits.h"
#include "play_fixture.h"
#include "support/case_name.h"

namespace {

// Sets up what HitFormation needs without running a frame: bounds that match the live cells, and
// shots placed by grid cell. Call Bounds after the grid is changed and before HitFormation, or the
// box is tested against old columns and rows.
class HitsTest : public PlayTest {
 protected:
  // The bounds as the frame's march leaves them.
  static void Bounds() {
    GetMatrixDim(play.grid, play.cols, play.rows, &play.grid_min_col, &play.grid_min_row, &play.grid_max_col,
                 &play.grid_max_row);
  }
  // A shot well inside the image of cell (col, row).
  static void ShootAt(int slot, int col, int row) {
    // Cells are 32 apart across and 24 down, so with the formation at (32, 17) a shot at cell (2,
    // 1) starts at x 64 + 32 + 8 = 104 and y 24 + 17 + 4 = 45.
    play.shots[slot] = {col * 32 + play.form_x + 8, row * 24 + play.form_y + 4, 1};
  }
};

// The live cells, the victim among them, and the points its kill is worth.
struct ScoreCase {
  const char* name;
  std::vector<std::pair<int, int>> cells;
  int col, row;
  int points;
};

class KillScore : public HitsTest, public ::testing::WithParamInterface<ScoreCase> {};

// Points are 50 plus 100 for each live monster in the victim's column from the victim downwards,
// itself included. The top of a full column of three gives 50 + 300 = 350; with a gap in the
// middle two are counted, giving 250.
TEST_P(KillScore, FiftyPlusAHundredPerLiveMonsterFromTheBottomUpToTheVictim) {
  const ScoreCase& c = GetParam();
  SetGrid(std::initializer_list<std::pair<int, int>>{});
  for (auto [col, row] : c.cells) Cell(play, col, row) = 1;
  // Far more than the cells set here, so the kill leaves 17 and neither clears the world nor
  // changes the march speed.
  play.alive = 18;
  Cell(play, c.col, 3) = 1;  // below the window: not counted
  Bounds();
  // A score other than 0 shows that the points are added to it.
  play.score = 1000;
  ShootAt(0, c.col, c.row);
  HitFormation(play);
  EXPECT_EQ(play.score, 1000 + c.points);
  EXPECT_EQ(Cell(play, c.col, c.row), 0);
}

INSTANTIATE_TEST_SUITE_P(Hits, KillScore,
                         ::testing::Values(ScoreCase{"TopOfFullColumn", {{2, 0}, {2, 1}, {2, 2}}, 2, 0, 350},
                                           ScoreCase{"MiddleOfFullColumn", {{2, 0}, {2, 1}, {2, 2}}, 2, 1, 250},
                                           ScoreCase{"BottomOfFullColumn", {{2, 0}, {2, 1}, {2, 2}}, 2, 2, 150},
                                           ScoreCase{"NothingBelow", {{2, 0}, {1, 1}, {3, 2}}, 2, 0, 150},
                                           ScoreCase{"GapBelow", {{4, 0}, {4, 2}}, 4, 0, 250}),
                         [](const ::testing::TestParamInfo<ScoreCase>& i) { return std::string(i.param.name); });

TEST_F(HitsTest, AKillClearsTheCellFreesTheShotAndExplodes) {
  play.form_x = 32;
  play.form_y = 17;
  Bounds();
  ShootAt(1, 2, 1);
  HitFormation(play);
  EXPECT_EQ(Cell(play, 2, 1), 0);
  EXPECT_EQ(play.alive, 17);
  EXPECT_EQ(play.shots[1].active, 0);
  EXPECT_EQ(Audio(), std::vector<std::string>{"sfx_hit"});
  // The explosion starts 16 up and left of the monster's corner at (96, 41), which gives (80, 25).
  // Its last value is 1, where a lost ship's is 2.
  EXPECT_EQ(Explosions(), (std::vector<std::tuple<int, int, int>>{{2 * 32 + 32 - 16, 24 + 17 - 16, 1}}));
  EXPECT_EQ(play.world_cleared, 0);
}

// Slots are handled in order, and the first hit empties the cell before the second shot is tested.
// The second therefore finds nothing there and stays in flight, with no points and no sound.
TEST_F(HitsTest, TheSecondShotAtTheSameMonsterFliesOn) {
  Bounds();
  ShootAt(0, 3, 2);
  ShootAt(1, 3, 2);
  HitFormation(play);
  EXPECT_EQ(play.shots[0].active, 0);
  EXPECT_EQ(play.shots[1].active, 1);
  EXPECT_EQ(play.score, 150);
  EXPECT_EQ(play.alive, 17);
  EXPECT_EQ(CountAudio("sfx_hit"), 1);
}

// Slot 0 takes the last monster for 150 points. Slot 2 aims at the same cell, now empty, and keeps
// flying while world_cleared waits for the end of the frame.
TEST_F(HitsTest, TheLastKillClearsTheWorldAndLaterSlotsScoreNothing) {
  SetGrid({{1, 1}});
  Bounds();
  play.score = 500;
  ShootAt(0, 1, 1);
  ShootAt(2, 1, 1);
  HitFormation(play);
  EXPECT_EQ(play.alive, 0);
  EXPECT_EQ(play.world_cleared, 1);
  EXPECT_EQ(play.score, 650);
  EXPECT_EQ(play.shots[2].active, 1);
  EXPECT_EQ(play.march_speed, 50);  // no speed-up at 0
}

// bonus_lives is the number of extra lives already given for score, and it decides which mark
// comes next.
struct LifeCase {
  int score, bonus_lives;
  int lives_after, bonus_after;
};

class ExtraLife : public HitsTest, public ::testing::WithParamInterface<LifeCase> {};

// A life is given when the new score is above 100000 * (bonus_lives + 1). Reaching the mark
// exactly is not enough: 99850 + 150 = 100000 gives none. From 250000 with no bonus taken two
// marks are passed, but one kill gives one life.
TEST_P(ExtraLife, OneLifeEachTimeTheScorePassesTheNextHundredThousand) {
  const LifeCase& c = GetParam();
  Bounds();
  play.score = c.score;
  play.bonus_lives = c.bonus_lives;
  // The victim is in the bottom row, so nothing below it adds to the 150 points.
  ShootAt(0, 0, 2);  // worth 150
  HitFormation(play);
  EXPECT_EQ(play.lives, c.lives_after);
  EXPECT_EQ(play.bonus_lives, c.bonus_after);
  if (c.bonus_after > c.bonus_lives) {
    // The score is settled before the hit sound, so sfx_oneup comes first.
    EXPECT_EQ(Audio(), (std::vector<std::string>{"sfx_oneup", "sfx_hit"}));
  } else {
    EXPECT_EQ(Audio(), std::vector<std::string>{"sfx_hit"});
  }
}

INSTANTIATE_TEST_SUITE_P(Hits, ExtraLife,
                         ::testing::Values(LifeCase{99950, 0, 4, 1},    // 100100
                                           LifeCase{99850, 0, 3, 0},    // exactly 100000: none yet
                                           LifeCase{100000, 0, 4, 1},   // the next kill takes it
                                           LifeCase{100100, 1, 3, 1},   // the first one is spent
                                           LifeCase{199850, 1, 3, 1},   // exactly 200000
                                           LifeCase{199950, 1, 4, 2},   // 200100
                                           LifeCase{250000, 0, 4, 1}),  // one per kill at most
                         [](const ::testing::TestParamInfo<LifeCase>& i) {
                           return "Score" + CaseNumber(i.param.score) + "Bonus" + CaseNumber(i.param.bonus_lives);
                         });

// The march speeds expected in one world. Worlds 1 to 8 use 66, 75, 80 and 90, and each further
// group of eight adds 2, up to 8 from world 33 on: world 17 is in the third group, so 66 + 4 = 70.
struct SpeedCase {
  int world;
  int speeds[4];  // after the kill that leaves 10, 5, 2, 1
};

class SpeedUp : public HitsTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedUp, TheMarchSpeedsUpAtTenFiveTwoAndOneLeft) {
  const SpeedCase& c = GetParam();
  const int left_after[4] = {10, 5, 2, 1};
  for (int i = 0; i < 4; ++i) {
    // One test body covers several kills, so the state is rebuilt for each. Without this the
    // monster at (5, 0) would be gone after the first.
    SetUp();
    play.world = c.world;
    Bounds();
    // The number left comes from this counter and not from the grid, which stays full. One more
    // than wanted is set because the kill takes one off.
    play.alive = left_after[i] + 1;
    play.march_tick = 9;
    ShootAt(0, 5, 0);
    HitFormation(play);
    EXPECT_EQ(play.march_speed, c.speeds[i]) << "world " << c.world << ", " << left_after[i] << " left";
    // A speed-up also restarts the march count, so the next step comes a full new delay later.
    EXPECT_EQ(play.march_tick, 0);
  }
  // A kill that leaves 9 (or 11) changes nothing.
  for (int left : {9, 11, 3, 0}) {
    SetUp();
    play.world = c.world;
    // A speed that no world in the table uses, so a stray change would be seen.
    play.march_speed = 57;
    Bounds();
    play.alive = left + 1;
    play.march_tick = 9;
    ShootAt(0, 5, 0);
    HitFormation(play);
    EXPECT_EQ(play.march_speed, 57) << left << " left";
    EXPECT_EQ(play.march_tick, 9) << left << " left";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hits, SpeedUp,
    ::testing::Values(SpeedCase{1, {66, 75, 80, 90}}, SpeedCase{3, {66, 75, 80, 90}}, SpeedCase{8, {66, 75, 80, 90}},
                      SpeedCase{9, {68, 77, 82, 92}}, SpeedCase{16, {68, 77, 82, 92}}, SpeedCase{17, {70, 79, 84, 94}},
                      SpeedCase{24, {70, 79, 84, 94}}, SpeedCase{25, {72, 81, 86, 96}}, SpeedCase{32, {72, 81, 86, 96}},
                      SpeedCase{33, {74, 83, 88, 98}}, SpeedCase{200, {74, 83, 88, 98}}),
    [](const ::testing::TestParamInfo<SpeedCase>& i) { return "World" + std::to_string(i.param.world); });

// A shot position relative to the formation, and the cell it should empty. For a miss, col and row
// are not read.
struct EdgeCase {
  const char* name;
  int dx, dy;  // shot corner minus (form_x, form_y)
  bool kills;
  int col, row;
};

class BoxEdge : public HitsTest, public ::testing::WithParamInterface<EdgeCase> {};

// The box reaches 2 left of the first live column and 6 above the first live row. On the far sides
// the shot's corner may lie up to 14 past the left or top edge of the last column or row. The
// cases come in pairs, the last pixel inside and the first outside.
TEST_P(BoxEdge, TheBoxAroundTheLiveMonsters) {
  const EdgeCase& c = GetParam();
  // Away from the origin, so that a test which forgot form_x or form_y would miss.
  play.form_x = 32;
  play.form_y = 41;
  Bounds();  // the full 6 x 3 block: columns 0 to 5, rows 0 to 2
  play.shots[0] = {play.form_x + c.dx, play.form_y + c.dy, 1};
  HitFormation(play);
  EXPECT_EQ(play.shots[0].active, c.kills ? 0 : 1);
  EXPECT_EQ(play.alive, c.kills ? 17 : 18);
  if (c.kills) {
    EXPECT_EQ(Cell(play, c.col, c.row), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Hits, BoxEdge,
                         ::testing::Values(EdgeCase{"TwoLeftOfColumn0", -2, 30, true, 0, 1},
                                           EdgeCase{"ThreeLeftOfColumn0", -3, 30, false, 0, 0},
                                           EdgeCase{"SixAboveRow0", 40, -6, true, 1, 0},
                                           EdgeCase{"SevenAboveRow0", 40, -7, false, 0, 0},
                                           EdgeCase{"RightEdgeInside", 5 * 32 + 14, 30, true, 5, 1},
                                           EdgeCase{"RightEdgeOutside", 5 * 32 + 15, 30, false, 0, 0},
                                           EdgeCase{"BottomEdgeInside", 40, 2 * 24 + 14, true, 1, 2},
                                           EdgeCase{"BottomEdgeOutside", 40, 2 * 24 + 15, false, 0, 0}),
                         [](const ::testing::TestParamInfo<EdgeCase>& i) { return std::string(i.param.name); });

TEST_F(HitsTest, TheBoxFollowsTheLiveColumnsNotTheGrid) {
  // Column 0 shot away: a shot just left of column 1 is outside the box even
  // though it lies over column 0's cells.
  Cell(play, 0, 0) = Cell(play, 0, 1) = Cell(play, 0, 2) = 0;
  // Three of the 18 monsters are gone. The bounds are taken next, so the box now starts at column
  // 1, with its left side at 32 - 2 = 30.
  play.alive = 15;
  Bounds();
  play.shots[0] = {32 - 3, 30, 1};
  HitFormation(play);
  EXPECT_EQ(play.shots[0].active, 1);
  // Two left of column 1 is inside the box but over the empty column 0.
  play.shots[0] = {32 - 2, 30, 1};
  HitFormation(play);
  // Being inside the box is not a hit by itself: x 30 still belongs to column 0, whose cells are
  // empty, so the shot flies on.
  EXPECT_EQ(play.shots[0].active, 1);
  EXPECT_EQ(play.alive, 15);
}

}  // namespace
