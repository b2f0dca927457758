// The starfield: one star per screen column, drawn where it is and then moved
// down by (column % 3) + 1, back to row 0 once past row 145.
#include <gtest/gtest.h>

#include <cstring>

#include "draw/input.h"
#include "drawing.h"
#include "effects/starfield.h"
#include "support/case_name.h"

namespace {

// The stars are a global that lives on after a test, so the field is saved before and put back
// after each one.
class StarfieldTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    std::memcpy(saved_, stars, sizeof saved_);
  }
  void TearDown() override { std::memcpy(stars, saved_, sizeof saved_); }
  // The rows of column x holding a white pixel.
  std::vector<int> WhiteRows(int x) {
    // All white rows are collected, not just the first, so a star drawn twice in a column fails
    // the comparison with a single row.
    std::vector<int> rows;
    for (int y = 0; y < 240; ++y) {
      if (ReadPixel(screen, x, y) == 0xFFFF) rows.push_back(y);
    }
    return rows;
  }
  int32_t saved_[320];
};

TEST_F(StarfieldTest, DrawsEachStarWhereItIsThenMovesIt) {
  // This spreads the stars over rows 0 to 145, so some wrap on the first call: column 125 starts
  // at 875 % 146 = 145, moves by 3 to 148 and goes back to 0.
  for (int c = 0; c < 320; ++c) stars[c] = (c * 7) % 146;
  int32_t before[320];
  std::memcpy(before, stars, sizeof before);
  ClearScreen(ScreenRGB(0, 0, 0));
  starfield();
  for (int c = 0; c < 320; ++c) {
    EXPECT_EQ(WhiteRows(c), std::vector<int>{before[c]}) << "column " << c;
    int moved = before[c] + c % 3 + 1;
    EXPECT_EQ(stars[c], moved > 145 ? 0 : moved) << "column " << c;
  }
  EXPECT_EQ(m, 320);
}

// A star in column col at row must be at next after one call.
struct EdgeCase {
  int col, row, next;
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << "column " << c.col << " at row " << c.row; }

class StarAtTheBottom : public StarfieldTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(StarAtTheBottom, GoesBackToRowZeroOnlyWhenPast145) {
  const EdgeCase& e = GetParam();
  stars[e.col] = e.row;
  ClearScreen(ScreenRGB(0, 0, 0));
  starfield();
  EXPECT_EQ(ReadPixel(screen, e.col, e.row), 0xFFFFu);
  EXPECT_EQ(stars[e.col], e.next);
}

// Each stride is tried on both sides of the limit. Column 1 moves by 2: from 143 it reaches 145
// and stays, from 144 it would reach 146 and goes to 0.
INSTANTIATE_TEST_SUITE_P(Table, StarAtTheBottom,
                         ::testing::Values(EdgeCase{0, 144, 145}, EdgeCase{0, 145, 0}, EdgeCase{3, 145, 0},
                                           EdgeCase{1, 143, 145}, EdgeCase{1, 144, 0}, EdgeCase{4, 145, 0},
                                           EdgeCase{2, 142, 145}, EdgeCase{2, 143, 0}, EdgeCase{5, 145, 0},
                                           EdgeCase{319, 0, 2}),
                         [](const ::testing::TestParamInfo<EdgeCase>& i) {
                           return "Column" + CaseNumber(i.param.col) + "Row" + CaseNumber(i.param.row);
                         });

TEST_F(StarfieldTest, StarsNeverGoBelowRow145AndKeepToTheirStride) {
  for (int c = 0; c < 320; ++c) stars[c] = (c * 37) % 145;
  bool wrapped[320] = {};
  // The slowest stars need at most 146 calls to come round, so 600 calls take every column through
  // several wraps.
  for (int call = 0; call < 600; ++call) {
    starfield();
    for (int c = 0; c < 320; ++c) {
      ASSERT_GE(stars[c], 0);
      ASSERT_LE(stars[c], 145) << "column " << c;
      // The check comes after a move of at least one row, so a 0 here means that the star has
      // wrapped.
      if (stars[c] == 0) wrapped[c] = true;
      int speed = c % 3 + 1;
      // From row 0 on, a star can stand only on multiples of its stride: with stride 3 it passes
      // 0, 3, up to 144, then 147 wraps to 0. Before the first wrap its starting row may be off
      // that grid.
      if (wrapped[c]) {
        ASSERT_EQ(stars[c] % speed, 0) << "column " << c << " row " << stars[c];
      }
    }
  }
  for (int c = 0; c < 320; ++c) EXPECT_TRUE(wrapped[c]) << "column " << c;
}

TEST_F(StarfieldTest, StartFieldComesFrom320DrawsBelow145) {
  random_state = RandomStart(1);  // where the game starts
  long long calls = RandCalls();
  init_starfield();
  EXPECT_EQ(RandCalls(), calls + 320);
  EXPECT_EQ(m, 320);
  int32_t first[320];
  std::memcpy(first, stars, sizeof first);
  for (int c = 0; c < 320; ++c) {
    EXPECT_GE(first[c], 0);
    EXPECT_LT(first[c], 145);
  }
  // Starting the sequence again must give the same rows, which shows that the field depends on
  // nothing but the random state.
  random_state = RandomStart(1);
  init_starfield();
  EXPECT_EQ(std::memcmp(first, stars, sizeof first), 0) << "the same sequence gives the same field";
}

}  // namespace
