// The sound keys' arithmetic: - and + move both volumes to the next step
// within 0 to 100, M mutes and gives the volumes back, and the note the
// window's title shows.
#include <gtest/gtest.h>

#include <string>

#include "draw/volume.h"

namespace {

SoundLevels Levels(int music, int effects, bool muted = false) {
  SoundLevels l;
  l.music = music;
  l.effects = effects;
  l.muted = muted;
  return l;
}

struct StepCase {
  int music, effects;
  SoundKey key;
  int want_music, want_effects;
};

TEST(SoundKeys, VolumeStepsStayOnTheGridAndWithinRange) {
  const StepCase cases[] = {
      {100, 100, SoundKey::kDown, 90, 90}, {90, 90, SoundKey::kUp, 100, 100},  // a whole step each way
      {100, 100, SoundKey::kUp, 100, 100}, {0, 0, SoundKey::kDown, 0, 0},      // the ends hold
      {75, 75, SoundKey::kDown, 70, 70},   {75, 75, SoundKey::kUp, 80, 80},    // off the grid: to the next step
      {95, 5, SoundKey::kUp, 100, 10},     {95, 5, SoundKey::kDown, 90, 0},    // each volume on its own
      {1, 99, SoundKey::kDown, 0, 90},     {60, 100, SoundKey::kUp, 70, 100},  // one at an end, the other moves
  };
  for (const StepCase& c : cases) {
    SoundLevels after = AfterSoundKey(Levels(c.music, c.effects), c.key);
    EXPECT_EQ(after.music, c.want_music) << c.music << "/" << c.effects;
    EXPECT_EQ(after.effects, c.want_effects) << c.music << "/" << c.effects;
    EXPECT_FALSE(after.muted);
  }
}

TEST(SoundKeys, TenPressesDownThenUpGoFromFullToSilentAndBack) {
  SoundLevels l = Levels(100, 100);
  for (int i = 0; i < 10; ++i) l = AfterSoundKey(l, SoundKey::kDown);
  EXPECT_EQ(HeardMusic(l), 0);
  EXPECT_EQ(HeardEffects(l), 0);
  for (int i = 0; i < 10; ++i) l = AfterSoundKey(l, SoundKey::kUp);
  EXPECT_EQ(HeardMusic(l), 100);
  EXPECT_EQ(HeardEffects(l), 100);
}

TEST(SoundKeys, MuteSilencesTheMixerAndGivesThePlayersVolumesBack) {
  SoundLevels l = AfterSoundKey(Levels(70, 40), SoundKey::kMute);
  EXPECT_TRUE(l.muted);
  EXPECT_EQ(HeardMusic(l), 0);
  EXPECT_EQ(HeardEffects(l), 0);
  // The player's volumes are kept (they are what the settings file saves).
  EXPECT_EQ(l.music, 70);
  EXPECT_EQ(l.effects, 40);
  l = AfterSoundKey(l, SoundKey::kMute);
  EXPECT_FALSE(l.muted);
  EXPECT_EQ(HeardMusic(l), 70);
  EXPECT_EQ(HeardEffects(l), 40);
}

TEST(SoundKeys, AVolumeKeyWhileMutedBringsTheSoundBackAStepAway) {
  SoundLevels down = AfterSoundKey(Levels(70, 40, true), SoundKey::kDown);
  EXPECT_FALSE(down.muted);
  EXPECT_EQ(HeardMusic(down), 60);
  EXPECT_EQ(HeardEffects(down), 30);
  SoundLevels up = AfterSoundKey(Levels(70, 40, true), SoundKey::kUp);
  EXPECT_FALSE(up.muted);
  EXPECT_EQ(HeardMusic(up), 80);
  EXPECT_EQ(HeardEffects(up), 50);
}

TEST(SoundKeys, TheNoteSaysWhatIsHeard) {
  char text[64];
  DescribeSoundLevels(Levels(70, 70), text, sizeof text);
  EXPECT_EQ(std::string(text), "volume 70");
  DescribeSoundLevels(Levels(70, 40), text, sizeof text);
  EXPECT_EQ(std::string(text), "music 70, effects 40");
  DescribeSoundLevels(Levels(70, 40, true), text, sizeof text);
  EXPECT_EQ(std::string(text), "sound off");
  char small[8];
  DescribeSoundLevels(Levels(70, 40), small, sizeof small);
  EXPECT_EQ(std::string(small), "music 7");  // cut short, still terminated
}

}  // namespace
