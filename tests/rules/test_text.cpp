// Bitmap text: where texts start, which cell of the font each byte draws, the
// styles, and the numbers in the large digits.
#include <gtest/gtest.h>

#include <string>

#include "draw/text.h"
#include "drawing.h"
#include "support/case_name.h"

namespace {

struct CenterCase {
  int length;
  int x;
};

void PrintTo(const CenterCase& c, std::ostream* os) { *os << c.length << " characters"; }

class CenteredX : public ::testing::TestWithParam<CenterCase> {};

TEST_P(CenteredX, HalvesTheSpaceLeftRoundingDown) { EXPECT_EQ(CenteredTextX(GetParam().length), GetParam().x); }

// PLAY/EXIT, CREDIT, the cursor, status lines, and texts wider than the screen.
INSTANTIATE_TEST_SUITE_P(Table, CenteredX,
                         ::testing::Values(CenterCase{4, 142}, CenterCase{6, 133}, CenterCase{9, 119},
                                           CenterCase{27, 38}, CenterCase{28, 34}, CenterCase{0, 160},
                                           CenterCase{35, 2}, CenterCase{36, -2}, CenterCase{37, -7},
                                           CenterCase{256, -992}),
                         [](const ::testing::TestParamInfo<CenterCase>& i) {
                           return CaseNumber(i.param.length) + "Characters";
                         });

// A 9 x 9 font sheet of 16 x 24 cells, each painted with a value naming it,
// so the screen tells which cell a glyph was copied from.
class TextTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    PaintCells(font_, 9, 9);
    ClearScreen(background_);
    before_ = ScreenPixels();
  }
  // The cell shown by the 9 x 9 glyph at (x, y), or (-1, -1) if the block is
  // not one cell.
  CellPos GlyphAt(int x, int y) {
    uint32_t p = ReadPixel(screen, x, y);
    return ScreenBlockIs(x, y, 9, 9, p) ? CellOf(p) : CellPos{-1, -1};
  }
  TestPicture font_{144, 216};
  uint32_t background_ = 0xFFFF;
  std::vector<uint32_t> before_;
};

struct GlyphCase {
  unsigned char code;
  int style;
  CellPos cell;
};

void PrintTo(const GlyphCase& c, std::ostream* os) { *os << "code " << int(c.code) << " style " << c.style; }

class Glyph : public TextTest, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(Glyph, DrawsTheCellOfItsCodeInItsStyleBand) {
  const char text[2] = {static_cast<char>(GetParam().code), 0};
  DrawText9(font_, text, 20, 30, GetParam().style);
  EXPECT_EQ(GlyphAt(20, 30), GetParam().cell) << "code " << int(GetParam().code) << " style " << GetParam().style;
  EXPECT_TRUE(ChangesOutside(before_, {{20, 30, 9, 9}}).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Glyph,
                         ::testing::Values(
                             // Codes 32 ... 95 inside their own band.
                             GlyphCase{' ', 0, {0, 0}}, GlyphCase{'A', 0, {1, 2}}, GlyphCase{'_', 0, {15, 3}},
                             GlyphCase{'0', 1, {0, 5}}, GlyphCase{'Z', 2, {10, 11}}, GlyphCase{'?', 2, {15, 9}},
                             // Small letters fall into the next band's rows (and past style 2's).
                             GlyphCase{'a', 0, {1, 4}}, GlyphCase{'a', 1, {1, 8}}, GlyphCase{'~', 2, {14, 13}},
                             GlyphCase{127, 0, {15, 5}}, GlyphCase{128, 0, {0, 6}}, GlyphCase{255, 0, {15, 13}},
                             // Codes below 32 wrap round to rows 14 and 15.
                             GlyphCase{'\t', 0, {9, 14}}, GlyphCase{31, 0, {15, 15}}, GlyphCase{1, 2, {1, 22}},
                             // Any other style draws like style 0.
                             GlyphCase{'A', 3, {1, 2}}, GlyphCase{'A', -1, {1, 2}}, GlyphCase{'A', 72, {1, 2}},
                             GlyphCase{'a', 36, {1, 4}}),
                         [](const ::testing::TestParamInfo<GlyphCase>& i) {
                           return "Code" + CaseNumber(i.param.code) + "Style" + CaseNumber(i.param.style);
                         });

TEST_F(TextTest, GlyphsFollowEachOtherNinePixelsApart) {
  DrawText9(font_, "AB C", 50, 60, 1);
  EXPECT_EQ(GlyphAt(50, 60), (CellPos{1, 6}));
  EXPECT_EQ(GlyphAt(59, 60), (CellPos{2, 6}));
  EXPECT_EQ(GlyphAt(68, 60), (CellPos{0, 4}));
  EXPECT_EQ(GlyphAt(77, 60), (CellPos{3, 6}));
  EXPECT_TRUE(ChangesOutside(before_, {{50, 60, 36, 9}}).empty());
}

TEST_F(TextTest, EmptyTextDrawsNothing) {
  DrawText9(font_, "", 50, 60, 0);
  DrawText9_center_x(font_, "", 60, 0);
  EXPECT_TRUE(ChangesOutside(before_, {}).empty());
}

TEST_F(TextTest, LengthIsCountedModulo256) {
  DrawText9(font_, std::string(256, 'A').c_str(), 0, 100, 0);
  EXPECT_TRUE(ChangesOutside(before_, {}).empty()) << "a 256-character text draws nothing";
  DrawText9(font_, std::string(257, 'B').c_str(), 0, 100, 0);
  EXPECT_EQ(GlyphAt(0, 100), (CellPos{2, 2}));
  EXPECT_TRUE(ChangesOutside(before_, {{0, 100, 9, 9}}).empty()) << "a 257-character text draws one glyph";
}

TEST_F(TextTest, CentredTextStartsAtTheCentredX) {
  DrawText9_center_x(font_, "PLAY", 180, 0);
  EXPECT_EQ(GlyphAt(142, 180), (CellPos{0, 3}));  // 'P'
  EXPECT_EQ(GlyphAt(169, 180), (CellPos{9, 3}));  // 'Y'
  EXPECT_TRUE(ChangesOutside(before_, {{142, 180, 36, 9}}).empty());
}

TEST_F(TextTest, WideCentredTextIsClippedAtBothEdges) {
  // 36 characters start at x -2: the first glyph loses two columns, the last
  // one (at 313) loses two.
  std::string text = "A" + std::string(34, ' ') + "B";
  DrawText9_center_x(font_, text.c_str(), 10, 2);
  EXPECT_EQ(CellOf(ReadPixel(screen, 0, 10)), (CellPos{1, 10}));
  EXPECT_EQ(CellOf(ReadPixel(screen, 6, 18)), (CellPos{1, 10}));
  EXPECT_EQ(CellOf(ReadPixel(screen, 7, 10)), (CellPos{0, 8}));
  EXPECT_EQ(CellOf(ReadPixel(screen, 312, 10)), (CellPos{0, 8}));
  EXPECT_EQ(CellOf(ReadPixel(screen, 313, 10)), (CellPos{2, 10}));
  EXPECT_EQ(CellOf(ReadPixel(screen, 319, 18)), (CellPos{2, 10}));
  EXPECT_TRUE(ChangesOutside(before_, {{0, 10, 320, 9}}).empty());
}

// The 25 x 30 digits: a sheet of 16 x 3 cells.
class BigTextTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    PaintCells(font_, 25, 30);
    ClearScreen(background_);
    before_ = ScreenPixels();
  }
  CellPos DigitAt(int x, int y) {
    uint32_t p = ReadPixel(screen, x, y);
    return ScreenBlockIs(x, y, 25, 30, p) ? CellOf(p) : CellPos{-1, -1};
  }
  TestPicture font_{400, 90};
  uint32_t background_ = 0xFFFF;
  std::vector<uint32_t> before_;
};

TEST_F(BigTextTest, SingleDigitGetsALeadingZero) {
  DrawInt24(font_, 7, 192, 96);
  EXPECT_EQ(DigitAt(192, 96), (CellPos{0, 0}));
  EXPECT_EQ(DigitAt(217, 96), (CellPos{7, 0}));
  EXPECT_TRUE(ChangesOutside(before_, {{192, 96, 50, 30}}).empty());
}

TEST_F(BigTextTest, ThreeDigitsDrawThreeCells) {
  DrawInt24(font_, 123, 192, 96);
  EXPECT_EQ(DigitAt(192, 96), (CellPos{1, 0}));
  EXPECT_EQ(DigitAt(217, 96), (CellPos{2, 0}));
  EXPECT_EQ(DigitAt(242, 96), (CellPos{3, 0}));
  EXPECT_TRUE(ChangesOutside(before_, {{192, 96, 75, 30}}).empty());
}

TEST_F(BigTextTest, CodesAfterTheDigitsFollowInTheGrid) {
  DrawText24(font_, "9:@P", 0, 0);
  EXPECT_EQ(DigitAt(0, 0), (CellPos{9, 0}));
  EXPECT_EQ(DigitAt(25, 0), (CellPos{10, 0}));  // ':' is code 58
  EXPECT_EQ(DigitAt(50, 0), (CellPos{0, 1}));   // '@' is code 64
  EXPECT_EQ(DigitAt(75, 0), (CellPos{0, 2}));   // 'P' is code 80
  EXPECT_TRUE(ChangesOutside(before_, {{0, 0, 100, 30}}).empty());
}

}  // namespace
