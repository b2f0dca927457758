// The generated sound effects and music: format, length, level, and the
// seamless joins of the looping tunes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "asset_files.h"

namespace {

// Measures the generated audio after decoding it to samples between -1 and 1. Two tables give each
// file its allowed length in seconds and drive the parameterised tests. Effect reads WAV files and
// Tune reads Ogg Vorbis, and both pass the samples to expect_clean for the level and offset
// limits. The Music tests decode the tunes again to look at loop joins, endings and loudness
// across pieces.
struct Sound {
  const char* file;
  double min_s, max_s;
};

const Sound kEffects[] = {
    {"sfx/move.wav", 0.03, 0.3},    {"sfx/select.wav", 0.05, 0.5}, {"sfx/shoot00.wav", 0.05, 0.5},
    {"sfx/shoot01.wav", 0.05, 0.6}, {"sfx/hit.wav", 0.1, 0.8},     {"sfx/artifice.wav", 0.3, 2.0},
    {"sfx/oneup.wav", 0.3, 1.5},    {"sfx/okay.wav", 0.3, 1.5},    {"sfx/ohno.wav", 0.4, 2.0},
};

const Sound kTunes[] = {
    {"sfx/music_menu.ogg", 20, 60}, {"sfx/music_ingame.ogg", 20, 60}, {"sfx/begin.ogg", 3.5, 4.5},
    {"sfx/clear.ogg", 3.5, 4.5},    {"sfx/gameover.ogg", 10, 11},
};

// Turns "sfx/shoot00.wav" into "shoot00", as test names may not contain slashes or dots.
std::string test_name(const char* file) {
  std::string n = file + 4;
  return n.substr(0, n.find('.'));
}

// The peak must lie between -20 and -1 dBFS, which is about 0.1 to 0.89 of full scale. These are
// expectations, so one bad file can report several faults at once.
void expect_clean(const kzt::Pcm& p, const char* file) {
  EXPECT_LE(kzt::peak_dbfs(p), -1.0) << file;
  EXPECT_LT(kzt::max_abs_mean(p), 0.002) << file << " has a DC offset";
  EXPECT_GT(kzt::peak_dbfs(p), -20.0) << file << " is nearly silent";
}

class Effect : public ::testing::TestWithParam<Sound> {};

TEST_P(Effect, IsShortCleanStereoPcm) {
  const Sound& s = GetParam();
  kzt::Pcm p;
  std::string err;
  ASSERT_TRUE(kzt::load_wav(s.file, p, err)) << s.file << ": " << err;
  EXPECT_EQ(p.channels, 2);
  EXPECT_EQ(p.rate, 44100);
  EXPECT_EQ(p.bits, 16);
  EXPECT_GE(p.seconds(), s.min_s) << s.file;
  EXPECT_LE(p.seconds(), s.max_s) << s.file;
  expect_clean(p, s.file);
  // Starts and stops at rest: no click at either end.
  for (auto& c : p.ch) {
    EXPECT_LT(std::fabs(c.front()), 0.01) << s.file;
    EXPECT_LT(std::fabs(c.back()), 0.01) << s.file;
  }
}

INSTANTIATE_TEST_SUITE_P(All, Effect, ::testing::ValuesIn(kEffects),
                         [](const auto& info) { return test_name(info.param.file); });

// A fixture of its own gives the tunes a separate suite, so both instantiations can use the prefix
// All.
class Tune : public ::testing::TestWithParam<Sound> {};

TEST_P(Tune, IsCleanStereoVorbisOfTheRightLength) {
  const Sound& s = GetParam();
  kzt::Pcm p;
  std::string err;
  ASSERT_TRUE(kzt::load_ogg(s.file, p, err)) << s.file << ": " << err;
  EXPECT_EQ(p.channels, 2);
  EXPECT_EQ(p.rate, 44100);
  EXPECT_GE(p.seconds(), s.min_s) << s.file;
  EXPECT_LE(p.seconds(), s.max_s) << s.file;
  expect_clean(p, s.file);
}

INSTANTIATE_TEST_SUITE_P(All, Tune, ::testing::ValuesIn(kTunes),
                         [](const auto& info) { return test_name(info.param.file); });

TEST(Music, LoopsJoinWithoutAJumpOrAGap) {
  for (const char* file : {"sfx/music_menu.ogg", "sfx/music_ingame.ogg"}) {
    kzt::Pcm p;
    std::string err;
    ASSERT_TRUE(kzt::load_ogg(file, p, err)) << file << ": " << err;
    const size_t n = p.frames();
    for (auto& c : p.ch) {
      // The step from the last sample to the first is no bigger than the
      // steps the music makes anyway.
      std::vector<double> steps(n - 1);
      for (size_t i = 0; i + 1 < n; ++i) steps[i] = std::fabs(c[i + 1] - c[i]);
      // Finds the step that 99.9 percent of the others do not exceed, without a full sort. The few
      // largest steps are left out, so one sharp attack cannot loosen the limit. The call reorders
      // the steps, so their index no longer tells their time.
      std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
      double typical_big_step = steps[steps.size() * 999 / 1000];
      EXPECT_LE(std::fabs(c.front() - c.back()), typical_big_step) << file;
      // No silence either side of the join: the music plays through it.
      auto rms = [&](size_t from, size_t len) {
        double a = 0;
        for (size_t i = from; i < from + len; ++i) a += c[i] * c[i];
        return std::sqrt(a / double(len));
      };
      // A twentieth of a second, 2205 frames at 44100 Hz.
      const size_t win = size_t(p.rate / 20);
      EXPECT_GT(rms(0, win), 0.01) << file << " starts with a gap";
      EXPECT_GT(rms(n - win, win), 0.01) << file << " ends with a gap";
    }
  }
}

TEST(Music, JinglesEndInSilence) {
  for (const char* file : {"sfx/begin.ogg", "sfx/clear.ogg", "sfx/gameover.ogg"}) {
    kzt::Pcm p;
    std::string err;
    ASSERT_TRUE(kzt::load_ogg(file, p, err)) << file << ": " << err;
    for (auto& c : p.ch) EXPECT_LT(std::fabs(c.back()), 0.01) << file;
  }
}

TEST(Music, LevelsAreMatchedBetweenPieces) {
  // Levels in dBFS are at most 0, so the first tune replaces both start values unless it is
  // quieter than -100.
  double lo = 0, hi = -100;
  for (const Sound& s : kTunes) {
    kzt::Pcm p;
    std::string err;
    ASSERT_TRUE(kzt::load_ogg(s.file, p, err)) << s.file;
    double r = kzt::rms_dbfs(p);
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  // Tunes at -18 and -21.5 dBFS differ by 3.5 and pass.
  EXPECT_LT(hi - lo, 4.0) << "loudness differs by " << hi - lo << " dB";
}

}  // namespace
