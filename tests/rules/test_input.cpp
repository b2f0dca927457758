// Buttons, the clock that follows the presented frames and the random sequence.
#include <gtest/gtest.h>

#include <set>

#include "draw/input.h"

namespace {

TEST(Keys, ReadTheCurrentSnapshot) {
  // The snapshot is shared by the whole program, so it is put back at the end for the tests that
  // follow.
  uint32_t saved = CurrentButtons();
  SetButtons((1u << kButtonLeft) | (1u << kButtonX));
  EXPECT_EQ(keys(kButtonLeft), 1);
  EXPECT_EQ(keys(kButtonX), 1);
  EXPECT_EQ(keys(kButtonRight), 0);
  EXPECT_EQ(keys(kButtonStart), 0);
  SetButtons(0);
  EXPECT_EQ(keys(kButtonLeft), 0);
  SetButtons(saved);
}

// The time is worked out from the total count, 1000 + n * 1000 / 60 rounded down, so the lost
// fractions do not add up: 59 presents give 983 ms and 60 give exactly 1000.
TEST(Clock, StartsAtOneSecondAndMovesASixtiethPerPresent) {
  EXPECT_EQ(TicksAfter(0), 1000);
  EXPECT_EQ(TicksAfter(1), 1016);
  EXPECT_EQ(TicksAfter(2), 1033);
  EXPECT_EQ(TicksAfter(3), 1050);
  EXPECT_EQ(TicksAfter(59), 1983);
  EXPECT_EQ(TicksAfter(60), 2000);
  long long before = PresentCount();
  CountPresent();
  EXPECT_EQ(PresentCount(), before + 1);
  EXPECT_EQ(GetTicks(), TicksAfter(before + 1));
}

TEST(Random, StaysBelowItsBoundAndCountsTheDraws) {
  // A fixed start makes the run repeatable. With 20000 draws each of the 145 values comes up about
  // 138 times on average, so a missing one means a wrong range.
  random_state = RandomStart(7);
  std::set<unsigned> seen;
  long long calls = RandCalls();
  for (int i = 0; i < 20000; ++i) {
    unsigned v = Random(145);
    ASSERT_LT(v, 145u);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 145u) << "every row 0 ... 144 should come up";
  EXPECT_EQ(RandCalls(), calls + 20000);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Random(1), 0u);
}

// Both ends count: -3 ... 4 holds 4 - (-3) + 1 = 8 values, and equal ends leave a range of one.
TEST(RandomInt, CoversBothEndsAndNothingElse) {
  random_state = RandomStart(11);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(random_int(0, 0), 0);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(random_int(5, 5), 5);
  std::set<int> seen;
  for (int i = 0; i < 5000; ++i) {
    int v = random_int(-3, 4);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 4);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST(Random, FollowsTheGamesSequence) {
  // Random and random_int take one value of the sequence each, reduced by
  // the remainder: lo + value % (hi - lo + 1).
  random_state = RandomStart(3);
  // The copy runs ahead while random_state stays put, so a, b and c are the values the three calls
  // below will take, in that order.
  RandomState ahead = random_state;
  int a = RandomNext(ahead), b = RandomNext(ahead), c = RandomNext(ahead);
  EXPECT_EQ(Random(145), static_cast<unsigned>(a) % 145u);
  EXPECT_EQ(random_int(0, 80), b % 81);
  EXPECT_EQ(random_int(2, 7), 2 + c % 6);
}

}  // namespace
