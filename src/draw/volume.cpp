/*
 * Plain arithmetic on SoundLevels values: a key press returns a changed copy, and muting only
 * flips a flag, so the stored volumes survive it while the heard ones read as 0.
 */
#include "draw/volume.h"

#include <cstdio>

namespace {

// Subtracting 1 first makes an exact multiple move too: 70 gives 60, 75 gives 70.
int StepDown(int volume) { return volume <= 0 ? 0 : (volume - 1) / kVolumeStep * kVolumeStep; }

// 70 and 75 both give 80; a negative volume gives 0.
int StepUp(int volume) {
  int up = (volume < 0 ? 0 : volume / kVolumeStep + 1) * kVolumeStep;
  return up > kMaxVolume ? kMaxVolume : up;
}

}  // namespace

SoundLevels AfterSoundKey(SoundLevels levels, SoundKey key) {
  switch (key) {
    case SoundKey::kMute: levels.muted = !levels.muted; break;
    case SoundKey::kDown:
      levels.muted = false;
      // Each volume stops at 0 by itself, so a gap can close: 20 and 10 become 10 and 0, then both
      // 0.
      levels.music = StepDown(levels.music);
      levels.effects = StepDown(levels.effects);
      break;
    case SoundKey::kUp:
      levels.muted = false;
      levels.music = StepUp(levels.music);
      levels.effects = StepUp(levels.effects);
      break;
  }
  return levels;
}

int HeardMusic(const SoundLevels& levels) { return levels.muted ? 0 : levels.music; }
int HeardEffects(const SoundLevels& levels) { return levels.muted ? 0 : levels.effects; }

void DescribeSoundLevels(const SoundLevels& levels, char* out, size_t size) {
  if (size == 0) return;
  if (levels.muted) {
    std::snprintf(out, size, "sound off");
  } else if (levels.music == levels.effects) {
    std::snprintf(out, size, "volume %d", levels.music);
  } else {
    std::snprintf(out, size, "music %d, effects %d", levels.music, levels.effects);
  }
}
