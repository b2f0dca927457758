// Drawing into the screen: single pixels, keyed sprite copies, whole
// pictures and clipping at the edges of sheet and screen.
#include <gtest/gtest.h>

#include <vector>

#include "draw/blit.h"
#include "draw/keyed_row.h"
#include "drawing.h"

namespace {

using BlitTest = DrawingTest;

TEST_F(BlitTest, PutPixelWritesExactlyOnePixelsLow16Bits) {
  TestPicture p(5, 3);
  Fill(p, 0xA5A5);
  putpixel(p, 2, 1, 0x1234BEEF);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(ReadPixel(p, x, y), x == 2 && y == 1 ? 0xBEEFu : 0xA5A5u) << x << "," << y;
  }
}

TEST_F(BlitTest, PutPixelOnTheScreenTouchesNoOtherPixel) {
  ClearScreen(ScreenRGB(0, 0, 0));
  std::vector<uint32_t> before = ScreenPixels();
  putpixel(screen, 319, 145, ScreenRGB(255, 255, 255));
  EXPECT_EQ(ReadPixel(screen, 319, 145), 0xFFFFu);
  EXPECT_TRUE(ChangesOutside(before, {{319, 145, 1, 1}}).empty());
}

TEST_F(BlitTest, ScreenColoursKeepTheTopBitsOfEachChannel) {
  EXPECT_EQ(ScreenRGB(0, 0, 0), 0x0000u);
  EXPECT_EQ(ScreenRGB(255, 255, 255), 0xFFFFu);
  EXPECT_EQ(ScreenRGB(255, 0, 255), 0xF81Fu);
  EXPECT_EQ(ScreenRGB(0x87, 0x43, 0x0F), (0x10u << 11) | (0x10u << 5) | 0x01u);
}

// A 2 x 1 picture: a pixel of the key (magenta in the sheet's own format),
// then blue.
class KeyTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    picture_.get()->pixels[0] = static_cast<uint16_t>(ScreenRGB(255, 0, 255));
    picture_.get()->clear[0] = 1;
    picture_.get()->pixels[1] = static_cast<uint16_t>(ScreenRGB(0, 0, 255));
    ClearScreen(green_);
  }
  TestPicture picture_{2, 1};
  uint32_t green_ = ScreenRGB(0, 255, 0);
};

TEST_F(KeyTest, SpriteLeavesTheKeyOut) {
  DrawSprite(picture_, 10, 20, 2, 1, 0, 0);
  EXPECT_EQ(ReadPixel(screen, 10, 20), green_);
  EXPECT_EQ(ReadPixel(screen, 11, 20), ScreenRGB(0, 0, 255));
}

TEST_F(KeyTest, UnkeyedBackgroundCopiesMagentaAsItIs) {
  DrawBg(picture_, 5, 5, 0);
  EXPECT_EQ(ReadPixel(screen, 5, 5), ScreenRGB(255, 0, 255));
  EXPECT_EQ(ReadPixel(screen, 6, 5), ScreenRGB(0, 0, 255));
}

TEST_F(KeyTest, KeyedBackgroundLeavesMagentaOut) {
  DrawBg(picture_, 5, 5, 1);
  EXPECT_EQ(ReadPixel(screen, 5, 5), green_);
  EXPECT_EQ(ReadPixel(screen, 6, 5), ScreenRGB(0, 0, 255));
}

TEST_F(KeyTest, KeyStaysOnASheetOnceASpriteWasDrawnFromIt) {
  DrawSprite(picture_, 100, 100, 1, 1, 1, 0);
  ClearScreen(green_);
  DrawBg(picture_, 5, 5, 0);
  EXPECT_EQ(ReadPixel(screen, 5, 5), green_) << "keyed 0 must not switch an earlier key off";
  EXPECT_EQ(ReadPixel(screen, 6, 5), ScreenRGB(0, 0, 255));
}

TEST_F(BlitTest, BackgroundCopiesAtMost480By272) {
  TestPicture picture(500, 300);
  PaintCells(picture, 10, 10);
  uint32_t white = ScreenRGB(255, 255, 255);
  ClearScreen(white);
  std::vector<uint32_t> before = ScreenPixels();
  DrawBg(picture, -170, -40, 0);
  // Screen x 0 ... 309 shows picture x 170 ... 479; the picture's columns from
  // 480 on are never copied.
  EXPECT_EQ(ReadPixel(screen, 0, 0), ReadPixel(picture, 170, 40));
  EXPECT_EQ(ReadPixel(screen, 309, 231), ReadPixel(picture, 479, 271));
  EXPECT_TRUE(ChangesOutside(before, {{0, 0, 310, 232}}).empty());
  EXPECT_EQ(ReadPixel(screen, 310, 0), white);
  EXPECT_EQ(ReadPixel(screen, 0, 232), white);
}

TEST_F(BlitTest, ClearScreenFillsEveryPixel) {
  // Colours whose two bytes differ, and colours of one byte twice.
  for (uint32_t colour : {ScreenRGB(0, 0, 255), ScreenRGB(0, 0, 0), ScreenRGB(255, 255, 255), 0x4242u, 0x12345u}) {
    ClearScreen(0x5A5A);
    ClearScreen(colour);
    EXPECT_TRUE(ScreenBlockIs(0, 0, 320, 240, colour & 0xFFFF)) << std::hex << colour;
  }
}

// A sheet whose rows are runs of the key and of pixels of every length
// from 1 to 19.
class RunsTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    PaintCells(sheet_, 1, 1);
    for (int y = 0; y < 4; ++y) {
      bool key = y % 2 == 1;  // rows start with the key or with a pixel
      int length = 1 + y;
      for (int x = 0; x < kWidth; key = !key, length = length % 19 + 1) {
        for (int i = 0; i < length && x < kWidth; ++i, ++x) sheet_.get()->clear[y * kWidth + x] = key;
      }
    }
  }
  // What a keyed copy of row y from column sx, w wide, leaves at column x
  // of a row that held `was`.
  uint32_t Expected(int y, int x, int sx, int w, uint32_t was) const {
    const bool inside = x >= sx && x < sx + w;
    return inside && !sheet_.get()->clear[y * kWidth + x] ? ReadPixel(sheet_, x, y) : was;
  }
  static constexpr int kWidth = 96;
  TestPicture sheet_{kWidth, 4};
};

// Both ways of copying a row, from every starting column of a machine word
// and beyond, at every width: each pixel of the sheet is shown, each pixel
// of the key leaves the row as it was.
TEST_F(RunsTest, BothWaysOfCopyingARowGiveTheSamePixels) {
  using RowCopy = void (*)(const uint16_t*, const uint8_t*, uint16_t*, int);
  for (RowCopy copy : {KeyedRowBySelect, KeyedRowByRuns}) {
    for (int y = 0; y < 4; ++y) {
      for (int sx = 0; sx < 12; ++sx) {
        for (int w : {0, 1, 3, 4, 7, 8, 9, 16, 17, 33, 84}) {
          std::vector<uint16_t> row(kWidth, 0xFFFF);
          const size_t start = static_cast<size_t>(y) * kWidth + sx;
          copy(sheet_.get()->pixels + start, sheet_.get()->clear + start, row.data() + sx, w);
          for (int x = 0; x < kWidth; ++x) {
            ASSERT_EQ(row[x], Expected(y, x, sx, w, 0xFFFF))
                << (copy == KeyedRowByRuns ? "by runs" : "by select") << ", row " << y << " from column " << sx << ", "
                << w << " wide: pixel " << x;
          }
        }
      }
    }
  }
}

TEST_F(RunsTest, SpriteCopiesTheRunsAndLeavesTheKeyOut) {
  ClearScreen(0xFFFF);
  DrawSprite(sheet_, 10, 50, 90, 4, 3, 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(ReadPixel(screen, 10 - 3 + x, 50 + y), Expected(y, x, 3, 90, 0xFFFF));
  }
}

// An 8 x 8 sheet whose every pixel names its own position.
class ClipTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    PaintCells(sheet_, 1, 1);
    ClearScreen(background_);
    before_ = ScreenPixels();
  }
  TestPicture sheet_{8, 8};
  uint32_t background_ = 0xFFFF;
  std::vector<uint32_t> before_;
};

TEST_F(ClipTest, SpriteLeftOfTheScreenIsCutAtXZero) {
  DrawSprite(sheet_, -3, 5, 8, 8, 0, 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(CellOf(ReadPixel(screen, x, 5 + y)), (CellPos{x + 3, y}));
  }
  EXPECT_TRUE(ChangesOutside(before_, {{0, 5, 5, 8}}).empty());
}

TEST_F(ClipTest, SpriteAboveTheScreenIsCutAtYZero) {
  DrawSprite(sheet_, 40, -6, 8, 8, 0, 0);
  EXPECT_EQ(CellOf(ReadPixel(screen, 40, 0)), (CellPos{0, 6}));
  EXPECT_EQ(CellOf(ReadPixel(screen, 47, 1)), (CellPos{7, 7}));
  EXPECT_TRUE(ChangesOutside(before_, {{40, 0, 8, 2}}).empty());
}

TEST_F(ClipTest, SpriteAtTheBottomRightCornerDoesNotWrap) {
  DrawSprite(sheet_, 316, 236, 8, 8, 0, 0);
  EXPECT_EQ(CellOf(ReadPixel(screen, 316, 236)), (CellPos{0, 0}));
  EXPECT_EQ(CellOf(ReadPixel(screen, 319, 239)), (CellPos{3, 3}));
  EXPECT_TRUE(ChangesOutside(before_, {{316, 236, 4, 4}}).empty());
}

TEST_F(ClipTest, SpriteWhollyOffTheScreenDrawsNothing) {
  DrawSprite(sheet_, -8, 10, 8, 8, 0, 0);
  DrawSprite(sheet_, 320, 10, 8, 8, 0, 0);
  DrawSprite(sheet_, 10, 240, 8, 8, 0, 0);
  DrawSprite(sheet_, 10, -8, 8, 8, 0, 0);
  EXPECT_TRUE(ChangesOutside(before_, {}).empty());
}

TEST_F(ClipTest, SourcePastTheSheetEdgeCopiesOnlyTheInside) {
  DrawSprite(sheet_, 100, 100, 8, 8, 4, 6);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(CellOf(ReadPixel(screen, 100 + x, 100 + y)), (CellPos{4 + x, 6 + y}));
  }
  EXPECT_TRUE(ChangesOutside(before_, {{100, 100, 4, 2}}).empty());
}

TEST_F(ClipTest, PositionsKeepOnlyTheirLow16Bits) {
  DrawSprite(sheet_, 65536 + 10, 65536 + 20, 8, 8, 0, 0);
  EXPECT_EQ(CellOf(ReadPixel(screen, 10, 20)), (CellPos{0, 0}));
  DrawSprite(sheet_, 65535, 100, 8, 8, 0, 0);  // x -1
  EXPECT_EQ(CellOf(ReadPixel(screen, 0, 100)), (CellPos{1, 0}));
  EXPECT_TRUE(ChangesOutside(before_, {{10, 20, 8, 8}, {0, 100, 7, 8}}).empty());
}

TEST_F(ClipTest, SourceWhollyOutsideTheSheetDrawsNothing) {
  DrawSprite(sheet_, 100, 100, 8, 8, 8, 0);
  DrawSprite(sheet_, 100, 100, 8, 8, 0, 8);
  EXPECT_TRUE(ChangesOutside(before_, {}).empty());
}

}  // namespace
