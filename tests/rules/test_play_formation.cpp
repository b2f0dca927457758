// The formation's live bounds, its march and its landing.
#include "draw/anim.h"
#include "draw/blit.h"
#include "play/formation.h"
#include "play_fixture.h"
#include "support/case_name.h"

namespace {

using FormationTest = PlayTest;

// One grid for GetMatrixDim: the live cells inside a cols x rows window and the bounds expected
// from them. The Empty case expects minimum 9, 6 and maximum 0, 0, so a window with no live cell
// is recognised by a minimum above its maximum.
struct DimCase {
  const char* name;
  int cols, rows;
  std::vector<std::pair<int, int>> cells;
  int min_col, min_row, max_col, max_row;
};

class MatrixDim : public PlayTest, public ::testing::WithParamInterface<DimCase> {};

TEST_P(MatrixDim, BoundsOfTheLiveCells) {
  const DimCase& c = GetParam();
  uint8_t grid[kGridCols * kGridRows] = {};
  // Cells outside the window hold stale monsters that must be ignored.
  for (int col = 0; col < kGridCols; ++col) {
    for (int row = 0; row < kGridRows; ++row) {
      // Cells are stored column by column with a stride of 9 whatever the window size, so cell (2,
      // 1) is at index 19.
      if (col >= c.cols || row >= c.rows) grid[col * 9 + row] = 1;
    }
  }
  for (auto [col, row] : c.cells) grid[col * 9 + row] = 1;
  // Starts at -1, which no case expects, so a bound that is left unwritten fails the test.
  int min_col = -1, min_row = -1, max_col = -1, max_row = -1;
  GetMatrixDim(grid, c.cols, c.rows, &min_col, &min_row, &max_col, &max_row);
  EXPECT_EQ(min_col, c.min_col);
  EXPECT_EQ(min_row, c.min_row);
  EXPECT_EQ(max_col, c.max_col);
  EXPECT_EQ(max_row, c.max_row);
}

INSTANTIATE_TEST_SUITE_P(
    Formation, MatrixDim,
    ::testing::Values(
        DimCase{"Full6x3", 6, 3, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {0, 1}, {5, 2}}, 0, 0, 5, 2},
        DimCase{"OneCell", 6, 3, {{2, 1}}, 2, 1, 2, 1}, DimCase{"Diagonal", 8, 6, {{1, 5}, {6, 2}}, 1, 2, 6, 5},
        DimCase{"Empty", 6, 3, {}, 9, 6, 0, 0}),
    [](const ::testing::TestParamInfo<DimCase>& i) { return std::string(i.param.name); });

// Runs the march as the play frame does, once per frame with the frame count
// of the end of the frame, and returns the frames on which it stepped.
std::vector<int> MarchFrames(int frames) {
  // A step shows as a change in either coordinate, because a turn at an edge moves form_y and
  // leaves form_x alone.
  std::vector<int> steps;
  for (int f = 1; f <= frames; ++f) {
    int x = play.form_x, y = play.form_y;
    MarchFormation(play);
    if (play.form_x != x || play.form_y != y) steps.push_back(f);
    // EndPlayFrame does this count in the game. It comes after the march, so frame 51 is the first
    // to see a tick of 50.
    play.march_tick += 1;
  }
  return steps;
}

// At march_speed 50 the step is due when the tick reaches 100 - 50 = 50. The step sets it to 0 and
// the frame's count makes it 1, so the next step falls 50 frames later, on 101. Three steps of 16
// give 48.
TEST_F(FormationTest, TheFirstStepComesOnThe51stFrameThenEvery50) {
  EXPECT_EQ(MarchFrames(160), (std::vector<int>{51, 101, 151}));
  EXPECT_EQ(play.form_x, 48);
}

TEST_F(FormationTest, BoundsAreRecomputedOnEveryFrameEvenWithoutAStep) {
  // Impossible bounds, so that finding 0 and 4 afterwards proves this call wrote them. Column 5 is
  // emptied next, which makes 4 the last live column.
  play.grid_min_col = play.grid_max_col = -5;
  Cell(play, 5, 0) = Cell(play, 5, 1) = Cell(play, 5, 2) = 0;
  MarchFormation(play);
  EXPECT_EQ(play.form_x, 0);
  EXPECT_EQ(play.grid_min_col, 0);
  EXPECT_EQ(play.grid_max_col, 4);
}

// One step: march_tick brought to the step frame first.
void Step() {
  play.march_tick = 100 - play.march_speed;
  MarchFormation(play);
  // The step resets the tick, so 0 confirms that one was taken. A failed ASSERT here leaves just
  // this helper; the calling test runs on.
  ASSERT_EQ(play.march_tick, 0);
}

// Column 5 stands at 128 + 5 * 32 = 288 after eight steps. The ninth turns: form_y drops by 8 and
// form_x stays. The tenth is the first step back to the left.
TEST_F(FormationTest, AFullBlockTurnsAtTheRightEdgeFrom128) {
  std::vector<std::pair<int, int>> positions;
  for (int i = 0; i < 10; ++i) {
    Step();
    positions.emplace_back(play.form_x, play.form_y);
  }
  EXPECT_EQ(positions,
            (std::vector<std::pair<int, int>>{
                {16, 9}, {32, 9}, {48, 9}, {64, 9}, {80, 9}, {96, 9}, {112, 9}, {128, 9}, {128, 17}, {112, 17}}));
  EXPECT_EQ(play.form_dir, -1);
}

// The turn depends on the first live column, here 2: its left edge reaches 0 when form_x is -64,
// since -64 + 2 * 32 = 0.
TEST_F(FormationTest, WithTheLeftColumnsGoneTheBlockMarchesOnToMinus64) {
  SetGrid({{2, 0}, {3, 1}, {5, 2}});
  play.form_x = 0;
  play.form_dir = -1;
  std::vector<std::pair<int, int>> positions;
  for (int i = 0; i < 6; ++i) {
    Step();
    positions.emplace_back(play.form_x, play.form_y);
  }
  EXPECT_EQ(positions,
            (std::vector<std::pair<int, int>>{{-16, 9}, {-32, 9}, {-48, 9}, {-64, 9}, {-64, 17}, {-48, 17}}));
  EXPECT_EQ(play.form_dir, 1);
}

// Twelve steps of 16 reach 192, and the thirteenth turns, lowering form_y from 9 to 17.
TEST_F(FormationTest, WithTheRightColumnsGoneTheBlockMarchesFurtherRight) {
  SetGrid({{0, 0}, {3, 2}});
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(play.form_x, 160);
  Step();
  EXPECT_EQ(play.form_x, 176);
  Step();
  EXPECT_EQ(play.form_x, 192);  // column 3's left edge at 288: the next step turns
  Step();
  EXPECT_EQ(play.form_x, 192);
  EXPECT_EQ(play.form_y, 17);
}

// The lowest live row, paired with the first form_y that lands. In the table form_y + 32 * row is
// 225 throughout: row 0 lands at 225, row 2 at 161.
class LandingThreshold : public PlayTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(LandingThreshold, TheLowestLiveRowLandsAtItsFormY) {
  const auto [row, first_landing] = GetParam();
  play.cols = 8;
  play.rows = 6;
  // Row 0 is live in all cases, so a check that looked at the top row instead of the lowest would
  // land too late.
  SetGrid({{4, 0}, {4, row}});
  // CheckLanding works from the stored bounds, and no march runs in this test to fill them in.
  GetMatrixDim(play.grid, play.cols, play.rows, &play.grid_min_col, &play.grid_min_row, &play.grid_max_col,
               &play.grid_max_row);
  int landed_at = -1;
  // Walks down in the march's own drops of 8 from the starting height of 9. The loop ends at the
  // first landing.
  for (int y = 9; y <= 233 && landed_at < 0; y += 8) {
    play.form_y = y;
    CheckLanding(play);
    if (play.landed) landed_at = y;
  }
  EXPECT_EQ(landed_at, first_landing);
}

INSTANTIATE_TEST_SUITE_P(Formation, LandingThreshold,
                         ::testing::Values(std::pair{0, 225}, std::pair{1, 193}, std::pair{2, 161}, std::pair{3, 129},
                                           std::pair{4, 97}, std::pair{5, 65}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& i) {
                           return "LowestRow" + CaseNumber(i.param.first);
                         });

// A landing puts the formation back at its start and marks the ship dead, while the monsters, the
// march pace and the lives stay as they were. The respawn timer still holds 200, because its
// countdown belongs to EndPlayFrame.
TEST_F(FormationTest, ALandingLosesTheShipButNoLife) {
  SetGrid({{1, 0}, {2, 2}});
  play.alive = 2;
  play.form_x = 48;
  play.form_y = 161;
  play.form_dir = -1;
  // Speed 80 would step at tick 20, so with 7 the march refreshes the bounds without moving the
  // block.
  play.march_tick = 7;
  play.march_speed = 80;
  Sprite[0].x = 100;  // the marker, a frame behind the ship
  play.ship_x = 130.0f;
  MarchFormation(play);
  CheckLanding(play);
  EXPECT_EQ(play.landed, 1);
  EXPECT_EQ(play.ship_dead, 1);
  EXPECT_EQ(play.form_x, 0);
  EXPECT_EQ(play.form_y, 9);
  EXPECT_EQ(play.form_dir, 1);
  EXPECT_EQ(play.lives, 3);
  EXPECT_EQ(play.alive, 2);
  EXPECT_EQ(play.march_tick, 7);
  EXPECT_EQ(play.march_speed, 80);
  EXPECT_EQ(play.respawn_timer, 200);
  EXPECT_EQ(Cell(play, 1, 0), 1);
  EXPECT_EQ(Cell(play, 2, 2), 1);
  // The explosion is placed 16 up and left of the marker: 100 - 16 = 84 and 192 - 16 = 176. Using
  // ship_x would have given 114.
  EXPECT_EQ(Explosions(), (std::vector<std::tuple<int, int, int>>{{84, 176, 2}}));
}

// One drop of 8 short of 161, the height at which a block with row 2 live lands.
TEST_F(FormationTest, NoLandingJustAboveTheThreshold) {
  play.form_y = 153;
  MarchFormation(play);
  CheckLanding(play);
  EXPECT_EQ(play.landed, 0);
  EXPECT_EQ(play.ship_dead, 0);
  EXPECT_TRUE(Explosions().empty());
}

class MonsterLines : public PlayTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(MonsterLines, EachGridRowDrawsItsSheetLineWhereItStands) {
  const auto [row, line] = GetParam();
  play.cols = 2;
  play.rows = 9;
  SetGrid({{1, row}});
  // A negative origin checks that the column offset is added: column 1 must appear at 32 - 16 =
  // 16.
  play.form_x = -16;
  play.form_y = 17;
  ClearScreen(ScreenRGB(0, 0, 0));
  const int f = Monster.frame_no;  // the shared record's frame before this draw
  DrawFormation(play);
  EXPECT_EQ(frame, line);
  // Compares the 32 x 32 sheet image with the screen at the cell's place. Rows are 24 apart, less
  // than the image height, so a single monster is drawn to keep neighbours from overlapping it.
  EXPECT_TRUE(CompareRegion(Sprites, 32 * f, line, 32, 32, 32 - 16, row * 24 + 17).Shown());
}

INSTANTIATE_TEST_SUITE_P(Formation, MonsterLines,
                         ::testing::Values(std::pair{0, 160}, std::pair{1, 192}, std::pair{2, 224}, std::pair{3, 192},
                                           std::pair{4, 160}, std::pair{5, 224}, std::pair{6, 192}, std::pair{7, 224},
                                           std::pair{8, 160}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& i) {
                           return "Row" + CaseNumber(i.param.first);
                         });

}  // namespace
