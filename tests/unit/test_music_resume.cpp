// Music picked up again after passes played unheard (--start-at, the replay
// player's seeks): how many plays of the piece are left, and where in it,
// for each kind of loop count the mixer takes. Ten-second pieces.
#include <gtest/gtest.h>

#include <string>

#include "draw/audio.h"
#include "harness/quiet.h"
#include "support/case_name.h"

namespace {

struct ResumeCase {
  int loops;       // as the game asked
  double seconds;  // played since
  int plays_left;  // -1: forever, 0: over
  double place;    // seconds into the piece
};

class MusicResumeTest : public testing::TestWithParam<ResumeCase> {};

TEST_P(MusicResumeTest, LeavesThePlaysTheMixerStillHadToPlay) {
  const ResumeCase& c = GetParam();
  MusicResume at = ResumeMusic(c.loops, c.seconds, 10.0);
  if (c.plays_left == 0) {
    EXPECT_FALSE(at.playing);
    return;
  }
  ASSERT_TRUE(at.playing);
  EXPECT_EQ(MusicPlays(at.loops), c.plays_left);
  EXPECT_DOUBLE_EQ(at.seconds, c.place);
}

// A loop count of 1 plays once, n > 1 plays n + 1 times (draw/audio.h).
// Two plays left cannot be asked of the mixer: three are.
INSTANTIATE_TEST_SUITE_P(Loops, MusicResumeTest,
                         testing::Values(ResumeCase{-1, 3, -1, 3}, ResumeCase{-1, 125, -1, 5}, ResumeCase{0, 4, 1, 4},
                                         ResumeCase{0, 12, 0, 0}, ResumeCase{1, 4, 1, 4}, ResumeCase{1, 12, 0, 0},
                                         ResumeCase{1, 25, 0, 0}, ResumeCase{2, 4, 3, 4}, ResumeCase{2, 15, 3, 5},
                                         ResumeCase{2, 25, 1, 5}, ResumeCase{2, 31, 0, 0}, ResumeCase{4, 6, 5, 6},
                                         ResumeCase{4, 16, 4, 6}, ResumeCase{4, 26, 3, 6}, ResumeCase{4, 46, 1, 6},
                                         ResumeCase{4, 56, 0, 0}),
                         [](const testing::TestParamInfo<ResumeCase>& info) {
                           return "Loops" + CaseNumber(info.param.loops) + "After" +
                                  CaseNumber(static_cast<long long>(info.param.seconds)) + "s";
                         });

// A piece whose length is not known plays on from where it is asked to.
TEST(MusicResume, UnknownLengthKeepsTheCountAndThePlace) {
  MusicResume at = ResumeMusic(0, 42.5, 0);
  EXPECT_TRUE(at.playing);
  EXPECT_EQ(at.loops, 0);
  EXPECT_DOUBLE_EQ(at.seconds, 42.5);
}

TEST(MusicResume, LoopsForIsTheOtherWayRoundOfPlays) {
  for (int plays : {-1, 1, 3, 4, 10}) EXPECT_EQ(MusicPlays(MusicLoopsFor(plays)), plays) << plays;
  EXPECT_EQ(MusicPlays(MusicLoopsFor(2)), 3);
}

}  // namespace
