// The offline mixer's rules, on samples made in memory: eight channels taken
// first-free, the ninth sound dropped, music loops, replacement and halt, and
// the sum held within 16 bits step by step.
#include <gtest/gtest.h>

#include <vector>

#include "export/mixer.h"

namespace {

// frames sample frames of one value on the left and its negative on the right.
Pcm Constant(int16_t value, size_t frames) {
  Pcm p;
  for (size_t i = 0; i < frames; ++i) {
    p.samples.push_back(value);
    p.samples.push_back(static_cast<int16_t>(-value));
  }
  return p;
}

// A ramp 1, 2, 3... on the left and 100 times as much on the right, so that
// every frame of a piece is known by its value.
Pcm Ramp(int start, size_t frames) {
  Pcm p;
  for (size_t i = 0; i < frames; ++i) {
    p.samples.push_back(static_cast<int16_t>(start + static_cast<int>(i)));
    p.samples.push_back(static_cast<int16_t>(100 * (start + static_cast<int>(i))));
  }
  return p;
}

std::vector<int16_t> Left(OfflineMixer& mixer, size_t frames) {
  std::vector<int16_t> out(frames * 2);
  mixer.Mix(out.data(), frames);
  std::vector<int16_t> left;
  for (size_t i = 0; i < frames; ++i) left.push_back(out[2 * i]);
  return left;
}

TEST(OfflineMixer, TheNinthSoundAtOnceIsDropped) {
  std::vector<Pcm> sounds;
  for (int i = 0; i < 9; ++i) sounds.push_back(Constant(static_cast<int16_t>(1 << i), 4));
  OfflineMixer mixer;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(mixer.PlaySound(&sounds[i]), i);
  EXPECT_EQ(mixer.PlaySound(&sounds[8]), -1);
  std::vector<int16_t> out(4 * 2);
  mixer.Mix(out.data(), 4);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(out[2 * i], 255) << "frame " << i;  // 1 + 2 + ... + 128: the ninth (256) is not there
    EXPECT_EQ(out[2 * i + 1], -255) << "frame " << i;
  }
  EXPECT_EQ(mixer.BusyChannels(), 0);
  EXPECT_EQ(mixer.PlaySound(&sounds[8]), 0);  // all free again once they are over
}

TEST(OfflineMixer, AChannelIsFreeFromTheFrameAfterItsSoundEnds) {
  // Channel i plays a sound of i + 1 frames.
  std::vector<Pcm> sounds;
  for (int i = 0; i < 8; ++i) sounds.push_back(Constant(1, static_cast<size_t>(i + 1)));
  OfflineMixer mixer;
  for (const Pcm& s : sounds) mixer.PlaySound(&s);
  EXPECT_EQ(Left(mixer, 3), (std::vector<int16_t>{8, 7, 6}));
  EXPECT_EQ(mixer.BusyChannels(), 5);
  Pcm next = Constant(1000, 2);
  EXPECT_EQ(mixer.PlaySound(&next), 0);  // the first free one, not the last freed
  EXPECT_EQ(mixer.PlaySound(&next), 1);
  EXPECT_EQ(Left(mixer, 3), (std::vector<int16_t>{2005, 2004, 3}));
}

struct LoopCase {
  int loops;
  int plays;  // -1: forever
};

class MusicLoops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(MusicLoops, PlayAsTheLibraryCountsThemWithoutAGap) {
  const Pcm music = Ramp(1, 5);
  OfflineMixer mixer;
  mixer.PlayMusic(&music, GetParam().loops);
  // Mixed in uneven pieces, across the joins.
  std::vector<int16_t> got;
  for (size_t piece : {3, 4, 7, 1, 15, 2}) {
    std::vector<int16_t> left = Left(mixer, piece);
    got.insert(got.end(), left.begin(), left.end());
  }
  const int plays = GetParam().plays;
  for (size_t i = 0; i < got.size(); ++i) {
    const bool playing = plays < 0 || static_cast<int>(i / 5) < plays;
    EXPECT_EQ(got[i], playing ? static_cast<int16_t>(1 + i % 5) : 0) << "frame " << i;
  }
  EXPECT_EQ(mixer.MusicPlaying(), plays < 0);
}

INSTANTIATE_TEST_SUITE_P(Table, MusicLoops,
                         ::testing::Values(LoopCase{-1, -1}, LoopCase{0, 1}, LoopCase{1, 1}, LoopCase{2, 3},
                                           LoopCase{4, 5}),
                         [](const ::testing::TestParamInfo<LoopCase>& i) {
                           return i.param.loops < 0 ? std::string("Forever") : "Loops" + std::to_string(i.param.loops);
                         });

TEST(OfflineMixer, NewMusicReplacesThePlayingOneFromItsStart) {
  const Pcm first = Ramp(1, 10), second = Ramp(50, 10);
  OfflineMixer mixer;
  mixer.PlayMusic(&first, -1);
  EXPECT_EQ(Left(mixer, 3), (std::vector<int16_t>{1, 2, 3}));
  mixer.PlayMusic(&second, 0);
  EXPECT_EQ(Left(mixer, 3), (std::vector<int16_t>{50, 51, 52}));
  mixer.PlayMusic(&second, 0);  // the same piece again starts over too
  EXPECT_EQ(Left(mixer, 2), (std::vector<int16_t>{50, 51}));
}

TEST(OfflineMixer, HaltStopsTheMusicButNotTheSounds) {
  const Pcm music = Ramp(1, 10), sound = Constant(1000, 4);
  OfflineMixer mixer;
  mixer.HaltMusic();  // nothing to halt: nothing happens
  mixer.PlayMusic(&music, -1);
  mixer.PlaySound(&sound);
  EXPECT_EQ(Left(mixer, 2), (std::vector<int16_t>{1001, 1002}));
  mixer.HaltMusic();
  EXPECT_FALSE(mixer.MusicPlaying());
  EXPECT_EQ(Left(mixer, 3), (std::vector<int16_t>{1000, 1000, 0}));
}

TEST(OfflineMixer, EachAdditionIsHeldWithin16Bits) {
  // Music first, then the channels in order, each sum clipped before the
  // next is added, as the library mixes: 30000 + 10000 clips to 32767, and
  // -20000 then gives 12767 (a single sum clipped at the end would be 20000).
  const Pcm music = Constant(30000, 1), up = Constant(10000, 1), down = Constant(-20000, 1);
  OfflineMixer mixer;
  mixer.PlayMusic(&music, 0);
  mixer.PlaySound(&up);
  mixer.PlaySound(&down);
  int16_t out[2];
  mixer.Mix(out, 1);
  EXPECT_EQ(out[0], 12767);
  EXPECT_EQ(out[1], -12768);  // -30000 - 10000 clips to -32768, then + 20000
}

TEST(OfflineMixer, SilenceWhenNothingPlays) {
  OfflineMixer mixer;
  const Pcm empty;
  mixer.PlayMusic(&empty, -1);  // no samples: nothing to repeat
  EXPECT_EQ(mixer.PlaySound(&empty), 0);
  EXPECT_EQ(mixer.BusyChannels(), 0);
  EXPECT_EQ(Left(mixer, 3), (std::vector<int16_t>{0, 0, 0}));
}

}  // namespace
