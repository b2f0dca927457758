// Drawing into the screen: single pixels, keyed sprite copies, whole
// pictures and clipping at the edges of sheet and screen.
#include <gtest/gtest.h>

#include "draw/blit.h"
#include "drawing.h"
#include "support/case_name.h"

namespace {

using BlitTest = DrawingTest;

struct PixelCase {
  int bpp;
  uint32_t sentinel;  // what the other pixels hold
  uint32_t value;     // passed to putpixel
  uint32_t stored;    // what the pixel must then hold
};

// Found by GoogleTest through its name and argument type, so a failing case is printed in words
// instead of raw bytes.
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.bpp << " bits per pixel"; }

class PutPixel : public DrawingTest, public ::testing::WithParamInterface<PixelCase> {};

// The pixel written is in the middle of a 5 x 3 picture, with neighbours on every side. A write
// that is too wide or lands in the wrong row therefore shows up as a damaged sentinel.
TEST_P(PutPixel, WritesExactlyOnePixelOfTheSurfaceDepth) {
  const PixelCase& c = GetParam();
  TestPicture p(5, 3, c.bpp);
  ASSERT_NE(p.get(), nullptr);
  ASSERT_EQ(BytesPerPixel(p), c.bpp / 8);
  Fill(p, c.sentinel);
  putpixel(p, 2, 1, c.value);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(ReadPixel(p, x, y), x == 2 && y == 1 ? c.stored : c.sentinel) << "pixel " << x << "," << y;
    }
  }
}

// The values carry more bits than the narrow depths can hold: at 8 bits 0x1234563C must be stored
// as 0x3C, and at 24 bits 0xFF123456 loses its top byte. At 32 bits all of the value stays.
INSTANTIATE_TEST_SUITE_P(
    Depths, PutPixel,
    ::testing::Values(PixelCase{8, 0x5A, 0x1234563C, 0x3C}, PixelCase{16, 0xA5A5, 0x1234BEEF, 0xBEEF},
                      PixelCase{24, 0xA5A5A5, 0xFF123456, 0x123456}, PixelCase{32, 0xA5A5A5A5, 0x89ABCDEF, 0x89ABCDEF}),
    [](const ::testing::TestParamInfo<PixelCase>& i) { return CaseNumber(i.param.bpp) + "BitsPerPixel"; });

TEST_F(BlitTest, PutPixelOnThreeBytesWritesTheLowestByteFirst) {
  TestPicture p(4, 1, 24);
  Fill(p, 0);
  putpixel(p, 1, 0, 0x00C0FFEE);
  // ReadPixel gathers the three bytes lowest address first.
  EXPECT_EQ(ReadPixel(p, 1, 0), 0xC0FFEEu);
  EXPECT_EQ(ReadPixel(p, 0, 0), 0u);
  EXPECT_EQ(ReadPixel(p, 2, 0), 0u);
}

TEST_F(BlitTest, PutPixelOnTheScreenTouchesNoOtherPixel) {
  ClearScreen(ScreenRGB(0, 0, 0));
  std::vector<uint32_t> before = ScreenPixels();
  // Column 319 is the last of the 320, so the pixel lies right at the end of its row.
  putpixel(screen, 319, 145, ScreenRGB(255, 255, 255));
  EXPECT_EQ(ReadPixel(screen, 319, 145), 0xFFFFu);
  EXPECT_TRUE(ChangesOutside(before, {{319, 145, 1, 1}}).empty());
}

// A 4 x 1 sheet: magenta, red, magenta, and a colour close to magenta that is
// not the key in the sheet's own format.
struct KeyCase {
  int bpp;
  // Blue of the fourth pixel. A 16-bit sheet keeps five bits of blue, so 240 becomes 30 and
  // differs from magenta's 31, while 254 would become 31 as well.
  uint8_t near_blue;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.bpp << "-bit sheet"; }

class ColourKey : public DrawingTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ColourKey, LeavesOutTheSheetsOwnMagenta) {
  TestPicture sheet(4, 1, GetParam().bpp);
  // Colours are mapped in the sheet's own format, because the key is compared there and not in the
  // screen's format.
  putpixel(sheet, 0, 0, MapRGB(sheet, 255, 0, 255));
  putpixel(sheet, 1, 0, MapRGB(sheet, 255, 0, 0));
  putpixel(sheet, 2, 0, MapRGB(sheet, 255, 0, 255));
  putpixel(sheet, 3, 0, MapRGB(sheet, 255, 0, GetParam().near_blue));
  uint32_t green = ScreenRGB(0, 255, 0);
  ClearScreen(green);
  // Sheet column n lands on screen column 10 + n, so green at 10 and 12 means that the magenta
  // pixels were skipped.
  DrawSprite(sheet, 10, 20, 4, 1, 0, 0);
  EXPECT_EQ(ReadPixel(screen, 10, 20), green);
  EXPECT_EQ(ReadPixel(screen, 11, 20), ScreenRGB(255, 0, 0));
  EXPECT_EQ(ReadPixel(screen, 12, 20), green);
  // Only a difference from green is asked for: on the 16-bit screen the near-magenta of the deeper
  // sheets looks the same as magenta itself.
  EXPECT_NE(ReadPixel(screen, 13, 20), green) << "a colour that is not the key must be copied";
}

// On a 24-bit sheet (255, 0, 254) is not the key, though the 16-bit screen
// cannot tell it from magenta; on a 16-bit sheet it would be the key itself.
INSTANTIATE_TEST_SUITE_P(SheetFormats, ColourKey,
                         ::testing::Values(KeyCase{24, 254}, KeyCase{16, 240}, KeyCase{32, 254}),
                         [](const ::testing::TestParamInfo<KeyCase>& i) {
                           return CaseNumber(i.param.bpp) + "BitSheet";
                         });

TEST_F(BlitTest, UnkeyedBackgroundCopiesMagentaAsItIs) {
  TestPicture picture(2, 1, 24);
  putpixel(picture, 0, 0, MapRGB(picture, 255, 0, 255));
  putpixel(picture, 1, 0, MapRGB(picture, 0, 0, 255));
  ClearScreen(ScreenRGB(0, 255, 0));
  // The last argument is the key switch; with 0 on a fresh picture magenta is copied like any
  // other colour.
  DrawBg(picture, 5, 5, 0);
  EXPECT_EQ(ReadPixel(screen, 5, 5), ScreenRGB(255, 0, 255));
  EXPECT_EQ(ReadPixel(screen, 6, 5), ScreenRGB(0, 0, 255));
}

TEST_F(BlitTest, KeyedBackgroundLeavesMagentaOut) {
  TestPicture picture(2, 1, 24);
  putpixel(picture, 0, 0, MapRGB(picture, 255, 0, 255));
  putpixel(picture, 1, 0, MapRGB(picture, 0, 0, 255));
  uint32_t green = ScreenRGB(0, 255, 0);
  ClearScreen(green);
  DrawBg(picture, 5, 5, 1);
  EXPECT_EQ(ReadPixel(screen, 5, 5), green);
  EXPECT_EQ(ReadPixel(screen, 6, 5), ScreenRGB(0, 0, 255));
}

TEST_F(BlitTest, KeyStaysOnASheetOnceASpriteWasDrawnFromIt) {
  TestPicture picture(2, 1, 24);
  putpixel(picture, 0, 0, MapRGB(picture, 255, 0, 255));
  putpixel(picture, 1, 0, MapRGB(picture, 0, 0, 255));
  uint32_t green = ScreenRGB(0, 255, 0);
  ClearScreen(green);
  // Draws only the blue pixel, source column 1, far from where the background goes. What matters
  // is its side effect of setting the key on the picture; the screen is then cleared again.
  DrawSprite(picture, 100, 100, 1, 1, 1, 0);
  ClearScreen(green);
  DrawBg(picture, 5, 5, 0);
  EXPECT_EQ(ReadPixel(screen, 5, 5), green) << "keyed 0 must not switch an earlier key off";
  EXPECT_EQ(ReadPixel(screen, 6, 5), ScreenRGB(0, 0, 255));
}

TEST_F(BlitTest, BackgroundCopiesAtMost480By272) {
  TestPicture picture(500, 300, 16);
  PaintCells(picture, 10, 10);
  uint32_t white = ScreenRGB(255, 255, 255);
  ClearScreen(white);
  std::vector<uint32_t> before = ScreenPixels();
  // The height is limited in the same way: 272 rows less the 40 above the screen leave rows 0 ...
  // 231.
  DrawBg(picture, -170, -40, 0);
  // Screen x 0 ... 309 shows picture x 170 ... 479; the picture's columns from
  // 480 on are never copied.
  EXPECT_EQ(ReadPixel(screen, 0, 0), ReadPixel(picture, 170, 40));
  EXPECT_EQ(ReadPixel(screen, 309, 231), ReadPixel(picture, 479, 271));
  EXPECT_TRUE(ChangesOutside(before, {{0, 0, 310, 232}}).empty());
  // The picture is 500 x 300, so without the limit its column 480 would land at x 310 and its row
  // 272 at y 232. White in both places shows that the copy stopped there.
  EXPECT_EQ(ReadPixel(screen, 310, 0), white);
  EXPECT_EQ(ReadPixel(screen, 0, 232), white);
}

TEST_F(BlitTest, ClearScreenFillsEveryPixel) {
  ClearScreen(ScreenRGB(0, 0, 255));
  EXPECT_TRUE(ScreenBlockIs(0, 0, 320, 240, ScreenRGB(0, 0, 255)));
}

// An 8 x 8 sheet whose every pixel names its own position.
class ClipTest : public DrawingTest {
 protected:
  // The snapshot has to come after the clear, so that ChangesOutside reports only what the test
  // itself draws. GoogleTest builds a new fixture for each test, so the sheet is also new and
  // carries no key from an earlier one.
  void SetUp() override {
    DrawingTest::SetUp();
    PaintCells(sheet_, 1, 1);
    ClearScreen(background_);
    before_ = ScreenPixels();
  }
  TestPicture sheet_{8, 8, 16};
  uint32_t background_ = 0xFFFF;
  std::vector<uint32_t> before_;
};

TEST_F(ClipTest, SpriteLeftOfTheScreenIsCutAtXZero) {
  // With x at -3 the sheet's columns 0 ... 2 are cut off; screen column 0 shows column 3, and five
  // columns remain.
  DrawSprite(sheet_, -3, 5, 8, 8, 0, 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(CellOf(ReadPixel(screen, x, 5 + y)), (CellPos{x + 3, y}));
  }
  EXPECT_TRUE(ChangesOutside(before_, {{0, 5, 5, 8}}).empty());
}

TEST_F(ClipTest, SpriteAboveTheScreenIsCutAtYZero) {
  // Only rows 6 and 7 reach the screen, as rows 0 and 1.
  DrawSprite(sheet_, 40, -6, 8, 8, 0, 0);
  EXPECT_EQ(CellOf(ReadPixel(screen, 40, 0)), (CellPos{0, 6}));
  EXPECT_EQ(CellOf(ReadPixel(screen, 47, 1)), (CellPos{7, 7}));
  EXPECT_TRUE(ChangesOutside(before_, {{40, 0, 8, 2}}).empty());
}

TEST_F(ClipTest, SpriteAtTheBottomRightCornerDoesNotWrap) {
  // From 316 and 236 there is room for 4 columns and 4 rows. Pixels running on into the next row
  // would appear at the left edge, outside the allowed block.
  DrawSprite(sheet_, 316, 236, 8, 8, 0, 0);
  EXPECT_EQ(CellOf(ReadPixel(screen, 316, 236)), (CellPos{0, 0}));
  EXPECT_EQ(CellOf(ReadPixel(screen, 319, 239)), (CellPos{3, 3}));
  EXPECT_TRUE(ChangesOutside(before_, {{316, 236, 4, 4}}).empty());
}

TEST_F(ClipTest, SpriteWhollyOffTheScreenDrawsNothing) {
  // Each sprite just misses one edge: at x -8 its last column would be at -1, and 320 and 240 are
  // the first positions beyond the screen.
  DrawSprite(sheet_, -8, 10, 8, 8, 0, 0);
  DrawSprite(sheet_, 320, 10, 8, 8, 0, 0);
  DrawSprite(sheet_, 10, 240, 8, 8, 0, 0);
  DrawSprite(sheet_, 10, -8, 8, 8, 0, 0);
  EXPECT_TRUE(ChangesOutside(before_, {}).empty());
}

TEST_F(ClipTest, SourcePastTheSheetEdgeCopiesOnlyTheInside) {
  // Starting at (4, 6) in an 8 x 8 sheet, only 4 columns and 2 rows exist, so the requested 8 x 8
  // shrinks to 4 x 2 and the rest of the target stays untouched.
  DrawSprite(sheet_, 100, 100, 8, 8, 4, 6);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(CellOf(ReadPixel(screen, 100 + x, 100 + y)), (CellPos{4 + x, 6 + y}));
  }
  EXPECT_TRUE(ChangesOutside(before_, {{100, 100, 4, 2}}).empty());
}

TEST_F(ClipTest, PositionsKeepOnlyTheirLow16Bits) {
  // 65546 and 65556 are 10 and 20 once the upper bits are dropped.
  DrawSprite(sheet_, 65536 + 10, 65536 + 20, 8, 8, 0, 0);
  EXPECT_EQ(CellOf(ReadPixel(screen, 10, 20)), (CellPos{0, 0}));
  // The 16 bits are read as signed: 65535 is -1, not a place far to the right, so column 0 is cut
  // and 7 columns remain.
  DrawSprite(sheet_, 65535, 100, 8, 8, 0, 0);  // x -1
  EXPECT_EQ(CellOf(ReadPixel(screen, 0, 100)), (CellPos{1, 0}));
  EXPECT_TRUE(ChangesOutside(before_, {{10, 20, 8, 8}, {0, 100, 7, 8}}).empty());
}

TEST_F(ClipTest, SourceWhollyOutsideTheSheetDrawsNothing) {
  // The sheet's last column and row are 7, so a source at 8 starts just past the edge and nothing
  // is left to copy.
  DrawSprite(sheet_, 100, 100, 8, 8, 8, 0);
  DrawSprite(sheet_, 100, 100, 8, 8, 0, 8);
  EXPECT_TRUE(ChangesOutside(before_, {}).empty());
}

}  // namespace
