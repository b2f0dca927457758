// Timed animation: draw the current frame, then move on by at most one frame
// when the period is over; one record shared by every object of a kind.
#include <gtest/gtest.h>

#include "draw/anim.h"
#include "draw/input.h"
#include "drawing.h"

namespace {

// A strip of 16 frames of 4 x 4 on sheet line 8, starting at sheet x 8; each
// frame painted with a value naming it (column = frame + 2 as 4-pixel cells).
class AnimTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    PaintCells(sheet_, 4, 4);
    ClearScreen(0xFFFF);
  }
  // The frame shown at (x, y) by a strip drawn with sx 8, sy 8, w = h = 4.
  int FrameAt(int x, int y) {
    CellPos c = CellOf(ReadPixel(screen, x, y));
    EXPECT_EQ(c.row, 2);
    return c.col - 2;
  }
  void Draw(AnimState& record, int x, int count, int period) {
    Draw_animated(record, sheet_, x, 50, 4, 4, 8, 8, count, period);
  }
  // Moves the clock to a present count that is a multiple of 3, so that the
  // next three presents add exactly 50 ms.
  void AlignClock() {
    while (PresentCount() % 3 != 0) CountPresent();
  }
  TestPicture sheet_{80, 16};
};

TEST_F(AnimTest, DrawsTheCurrentFrameThenAdvances) {
  AnimState record{0, 0};
  Draw(record, 10, 2, 150);
  EXPECT_EQ(FrameAt(10, 50), 0) << "the frame before the advance is drawn";
  EXPECT_EQ(record.frame_no, 1);
  EXPECT_EQ(record.last_tick, GetTicks());
}

TEST_F(AnimTest, ExactlyOnePeriodDoesNotAdvanceOneMoreMillisecondDoes) {
  AlignClock();
  int32_t start = GetTicks();
  AnimState record{start, 4};
  for (int i = 0; i < 3; ++i) CountPresent();
  ASSERT_EQ(GetTicks() - start, 50);
  Draw(record, 10, 14, 50);
  EXPECT_EQ(record.frame_no, 4);
  EXPECT_EQ(record.last_tick, start);
  CountPresent();
  ASSERT_GT(GetTicks() - start, 50);
  Draw(record, 10, 14, 50);
  EXPECT_EQ(record.frame_no, 5);
  EXPECT_EQ(record.last_tick, GetTicks()) << "the next period counts from the advance, not from last_tick + period";
}

TEST_F(AnimTest, LongPauseAdvancesOnlyOneFrame) {
  AnimState record{GetTicks() - 5000, 2};
  Draw(record, 10, 14, 125);
  EXPECT_EQ(FrameAt(10, 50), 2);
  EXPECT_EQ(record.frame_no, 3);
  EXPECT_EQ(record.last_tick, GetTicks());
  Draw(record, 10, 14, 125);
  EXPECT_EQ(FrameAt(10, 50), 3);
  EXPECT_EQ(record.frame_no, 3) << "no second advance without the clock moving";
}

TEST_F(AnimTest, FramesRunRoundTheStrip) {
  for (int count : {2, 14}) {
    AnimState record{0, 0};
    std::vector<int> drawn;
    for (int i = 0; i < count + 2; ++i) {
      record.last_tick = GetTicks() - 71;
      Draw(record, 10, count, 70);
      drawn.push_back(FrameAt(10, 50));
    }
    std::vector<int> want;
    for (int i = 0; i < count + 2; ++i) want.push_back(i % count);
    EXPECT_EQ(drawn, want) << "count " << count;
  }
}

TEST_F(AnimTest, FollowsTheClockOfThePresents) {
  // 70 ms periods at 60 presents a second: each frame stays up for five
  // presents (83 ms), as the wait for the next call adds to the period.
  AnimState record{0, 0};
  std::vector<int> drawn;
  for (int i = 0; i < 16; ++i) {
    Draw(record, 10, 2, 70);
    drawn.push_back(FrameAt(10, 50));
    CountPresent();
  }
  EXPECT_EQ(drawn, (std::vector<int>{0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1}));
}

TEST_F(AnimTest, SharedRecordChangesFrameAtTheObjectThatAdvancesIt) {
  AnimState shared{GetTicks() - 200, 0};
  Draw(shared, 10, 2, 150);
  Draw(shared, 20, 2, 150);
  Draw(shared, 30, 2, 150);
  EXPECT_EQ(FrameAt(10, 50), 0) << "the advancing object shows the old frame";
  EXPECT_EQ(FrameAt(20, 50), 1);
  EXPECT_EQ(FrameAt(30, 50), 1);
  EXPECT_EQ(shared.frame_no, 1) << "one advance per pass";
}

TEST_F(AnimTest, SquareStripStartsAtSheetXZero) {
  AnimState record{GetTicks(), 3};
  Draw_animated_sprite(record, sheet_, 40, 60, 4, 12, 16, 100);
  EXPECT_EQ(CellOf(ReadPixel(screen, 40, 60)), (CellPos{3, 3}));
  EXPECT_EQ(CellOf(ReadPixel(screen, 43, 63)), (CellPos{3, 3}));
  EXPECT_EQ(ReadPixel(screen, 44, 60), 0xFFFFu);
  EXPECT_EQ(record.frame_no, 3);
}

}  // namespace
