// The player's sound controls while playing: M turns the sound off and on,
// - and + turn the music and the effects down and up together. Plain data,
// no mixer: the machine plays at the volumes heard and the settings file
// keeps the player's volumes.
#pragma once

#include <cstddef>

#include "draw/bindings.h"

// One press of - or + moves each volume to the next multiple of this.
constexpr int kVolumeStep = 10;

struct SoundLevels {
  int music = kMaxVolume;  // the player's volumes, 0 to kMaxVolume; kept while muted
  int effects = kMaxVolume;
  bool muted = false;
};

enum class SoundKey { kMute, kDown, kUp };

// The levels after a press: M mutes or unmutes; - and + unmute and move each
// volume to the next multiple of kVolumeStep below or above it, within 0 to
// kMaxVolume.
SoundLevels AfterSoundKey(SoundLevels levels, SoundKey key);

// The volumes the mixer plays at: none while muted.
int HeardMusic(const SoundLevels& levels);
int HeardEffects(const SoundLevels& levels);

// A short text for the player: "sound off", "volume 70", or "music 70,
// effects 50" when the two differ. Written into out (always terminated).
void DescribeSoundLevels(const SoundLevels& levels, char* out, size_t size);
