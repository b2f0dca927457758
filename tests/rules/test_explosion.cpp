// The explosion pool: 100 slots, the lowest free one taken, frames advanced
// on a 50 ms clock and the slot freed when the strip has run out.
#include <gtest/gtest.h>

#include <cstring>

#include "draw/input.h"
#include "drawing.h"
#include "effects/explosion.h"
#include "support/case_name.h"

namespace {

// An explosion sheet of 16 x 16 blocks, each painted with a value naming its
// block, so the screen tells which sheet position a frame came from.
class ExplosionTest : public DrawingTest {
 protected:
  // The base SetUp runs first, and the old Explo is kept before the test sheet takes its place.
  // The pool is cleared by memset rather than by InitExplosion, which would leave kind and
  // last_tick from an earlier test in the slots.
  void SetUp() override {
    DrawingTest::SetUp();
    PaintCells(sheet_, 16, 16);
    saved_ = Explo;
    Explo = sheet_;
    std::memset(explosion, 0, sizeof explosion);
    ClearScreen(background_);
  }
  // Explo is global and sheet_ dies with the fixture, so the old pointer has to go back, or later
  // drawing would read a destroyed picture.
  void TearDown() override {
    Explo = saved_;
    std::memset(explosion, 0, sizeof explosion);
  }
  // The sheet position of the frame drawn with its top-left corner at (x, y),
  // or (-1, -1) when nothing was drawn there.
  CellPos SheetAt(int x, int y) {
    // A negative column marks a pixel that names no block and is passed on as it is; otherwise the
    // block numbers are scaled to sheet pixels, so block (2, 17) gives (32, 272).
    CellPos c = CellOf(ReadPixel(screen, x, y));
    return c.col < 0 ? c : CellPos{c.col * 16, c.row * 16};
  }
  int ActiveCount() {
    int n = 0;
    for (const ExplosionSlot& e : explosion) n += e.active == 1;
    return n;
  }
  // Just large enough for the strips tested below: eight frames of 64 make 512 across, and the
  // lowest strip ends at 272 + 64 = 336.
  TestPicture sheet_{512, 336};
  Picture* saved_ = nullptr;
  uint32_t background_ = 0xFFFF;
};

TEST_F(ExplosionTest, NewExplosionTakesTheLowestFreeSlot) {
  CreateExplosion(10, 20, 0, 0, 1, 0);
  CreateExplosion(30, 40, 0, 0, 3, 0);
  CreateExplosion(50, 60, 0, 0, 4, 0);
  EXPECT_EQ(explosion[0].x, 10);
  EXPECT_EQ(explosion[1].kind, 3);
  EXPECT_EQ(explosion[2].y, 60);
  // Leaves a hole below the free slot 3, so a search that went on from the last slot used would
  // fail here.
  explosion[1].active = 0;
  CreateExplosion(70, 80, 1, -1, 2, 5);
  const ExplosionSlot& e = explosion[1];
  EXPECT_EQ(e.active, 1);
  EXPECT_EQ(e.x, 70);
  EXPECT_EQ(e.y, 80);
  EXPECT_EQ(e.dx, 1);
  EXPECT_EQ(e.dy, -1);
  EXPECT_EQ(e.kind, 2);
  EXPECT_EQ(e.last_tick, 0);
  EXPECT_EQ(e.frame_no, 5);
  EXPECT_EQ(explosion[3].active, 0);
}

TEST_F(ExplosionTest, FullPoolDropsTheRequestUntilASlotIsFreed) {
  for (int i = 0; i < kExplosionSlots; ++i) CreateExplosion(i, i, 0, 0, 1, 0);
  ExplosionSlot before[kExplosionSlots];
  // A byte copy of the whole pool, so that the memcmp below notices a change in any field of any
  // slot.
  std::memcpy(before, explosion, sizeof before);
  CreateExplosion(999, 999, 0, 0, 3, 0);
  EXPECT_EQ(std::memcmp(before, explosion, sizeof before), 0) << "the 101st explosion must change nothing";
  explosion[42].active = 0;
  CreateExplosion(999, 999, 0, 0, 3, 0);
  EXPECT_EQ(explosion[42].active, 1);
  EXPECT_EQ(explosion[42].x, 999);
  EXPECT_EQ(ActiveCount(), kExplosionSlots);
}

TEST_F(ExplosionTest, InitEmptiesThePoolButKeepsKindAndLastTick) {
  CreateExplosion(5, 6, 1, 1, 3, 2);
  // Set by hand because a new explosion starts with last_tick 0, which could not show whether
  // InitExplosion had cleared it.
  explosion[0].last_tick = 777;
  InitExplosion();
  EXPECT_EQ(explosion[0].active, 0);
  EXPECT_EQ(explosion[0].x, 0);
  EXPECT_EQ(explosion[0].y, 0);
  EXPECT_EQ(explosion[0].dx, 0);
  EXPECT_EQ(explosion[0].dy, 0);
  EXPECT_EQ(explosion[0].frame_no, 0);
  EXPECT_EQ(explosion[0].kind, 3);
  EXPECT_EQ(explosion[0].last_tick, 777);
}

// One strip of the sheet: frames of size x size pixels, side by side from sheet x 0 at sheet y
// line, count of them.
struct KindCase {
  int kind, size, line, count;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << "kind " << c.kind; }

class ExplosionKinds : public ExplosionTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ExplosionKinds, PlayEachFrameForMoreThan50MsThenFreeTheSlot) {
  const KindCase& k = GetParam();
  CreateExplosion(40, 30, 0, 0, k.kind, 0);
  // At 60 presents a second three presents make exactly 50 ms, which is not
  // enough: every frame stays up for four updates.
  for (int update = 0; update < 4 * k.count; ++update) {
    ClearScreen(background_);
    std::vector<uint32_t> before = ScreenPixels();
    MoveDrawExplosion();
    // frame_no runs one ahead of the frame on the screen. The slot starts with last_tick 0 and the
    // clock never reads below 1000, so update 0 advances frame_no to 1 at once and shows frame 0.
    // Updates 4 ... 7 have frame_no 2 and show frame 1, at sheet x size.
    int frame = update / 4 + 1;
    ASSERT_EQ(explosion[0].frame_no, frame) << "update " << update;
    EXPECT_EQ(SheetAt(40, 30), (CellPos{k.size * (frame - 1), k.line})) << "update " << update;
    // The far corner lies in the frame's last block, size - 16 further right and down: 48 for a
    // frame of 64, 16 for one of 32. It proves that the frame is copied at its full size.
    EXPECT_EQ(SheetAt(40 + k.size - 1, 30 + k.size - 1),
              (CellPos{k.size * (frame - 1) + k.size - 16, k.line + k.size - 16}))
        << "update " << update;
    EXPECT_TRUE(ChangesOutside(before, {{40, 30, k.size, k.size}}).empty()) << "update " << update;
    CountPresent();
  }
  ClearScreen(background_);
  std::vector<uint32_t> before = ScreenPixels();
  // For kind 1 this is the 33rd update: 8 frames took 4 updates each, and the next advance passes
  // the end of the strip.
  MoveDrawExplosion();
  EXPECT_EQ(explosion[0].active, 0) << "the update past the last frame frees the slot";
  EXPECT_EQ(explosion[0].frame_no, 0);
  EXPECT_TRUE(ChangesOutside(before, {}).empty()) << "and draws nothing";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExplosionKinds,
                         ::testing::Values(KindCase{1, 64, 0, 8}, KindCase{2, 64, 64, 7}, KindCase{3, 32, 192, 8},
                                           KindCase{4, 64, 272, 4}),
                         [](const ::testing::TestParamInfo<KindCase>& i) { return "Kind" + CaseNumber(i.param.kind); });

// The clock stands still between the two updates, yet the position changes twice: the step does
// not wait for the 50 ms. The frame is drawn at the position after the step, here (106, 96), and
// is still frame 0.
TEST_F(ExplosionTest, MovesByItsStepOnEveryUpdate) {
  CreateExplosion(100, 100, 3, -2, 3, 0);
  MoveDrawExplosion();
  EXPECT_EQ(explosion[0].x, 103);
  EXPECT_EQ(explosion[0].y, 98);
  MoveDrawExplosion();
  EXPECT_EQ(explosion[0].x, 106);
  EXPECT_EQ(SheetAt(106, 96), (CellPos{0, 192}));
}

TEST_F(ExplosionTest, UnknownKindsAreNeitherDrawnNorFreed) {
  CreateExplosion(10, 10, 0, 0, 0, 0);
  CreateExplosion(90, 10, 0, 0, 5, 0);
  CreateExplosion(170, 10, 0, 0, -1, 0);
  std::vector<uint32_t> before = ScreenPixels();
  // 200 updates at four per frame give about 50 advances, well past the longest strip of 8, so a
  // limit shared by all kinds would have freed these slots.
  for (int i = 0; i < 200; ++i) {
    MoveDrawExplosion();
    CountPresent();
  }
  EXPECT_TRUE(ChangesOutside(before, {}).empty());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(explosion[i].active, 1) << "slot " << i;
    EXPECT_GT(explosion[i].frame_no, 8) << "slot " << i << ": the frames still advance";
  }
}

TEST_F(ExplosionTest, SweepEndsEveryPlayingExplosionAndNothingElse) {
  CreateExplosion(10, 20, 0, 0, 1, 3);
  // Kind 7 has no strip and would never end by itself, but the sweep goes by active alone and
  // frees it too.
  CreateExplosion(30, 40, 0, 0, 7, 9);
  CreateExplosion(50, 60, 0, 0, 4, 2);
  explosion[2].active = 0;
  explosion[0].last_tick = 1234;
  SweepExplosions();
  EXPECT_EQ(ActiveCount(), 0);
  EXPECT_EQ(explosion[0].frame_no, 0);
  EXPECT_EQ(explosion[1].frame_no, 0);
  EXPECT_EQ(explosion[0].x, 10);
  EXPECT_EQ(explosion[0].kind, 1);
  EXPECT_EQ(explosion[0].last_tick, 1234);
  EXPECT_EQ(explosion[1].kind, 7);
  EXPECT_EQ(explosion[2].frame_no, 2) << "a free slot is left as it is";
}

TEST_F(ExplosionTest, HigherSlotsAreDrawnOverLowerOnes) {
  CreateExplosion(60, 60, 0, 0, 3, 0);   // slot 0
  CreateExplosion(60, 60, 0, 0, 1, 0);   // slot 1, over it
  CreateExplosion(200, 60, 0, 0, 3, 0);  // slot 2
  // Only the two explosions at (200, 60) overlap now. The newer one sits in the lower slot, which
  // shows that slot order and not age decides what is on top.
  explosion[0].active = 0;
  CreateExplosion(200, 60, 0, 0, 4, 0);  // takes slot 0: drawn beneath slot 2
  MoveDrawExplosion();
  EXPECT_EQ(SheetAt(60, 60), (CellPos{0, 0}));
  EXPECT_EQ(SheetAt(200, 60), (CellPos{0, 192}));
  EXPECT_EQ(SheetAt(232, 60), (CellPos{32, 272})) << "the part of the firework outside the burst shows";
}

// The first 16 columns fall off the screen, so screen x 0 shows sheet x 16 and screen x 47 shows
// sheet x 63, in the block that starts at 48.
TEST_F(ExplosionTest, ExplosionAtTheLeftEdgeIsClipped) {
  CreateExplosion(-16, 0, 0, 0, 1, 0);
  std::vector<uint32_t> before = ScreenPixels();
  MoveDrawExplosion();
  EXPECT_EQ(SheetAt(0, 0), (CellPos{16, 0}));
  EXPECT_EQ(SheetAt(47, 63), (CellPos{48, 48}));
  EXPECT_TRUE(ChangesOutside(before, {{0, 0, 48, 64}}).empty());
}

}  // namespace
