/*
 * Plays one music voice and a fixed set of effect voices. Starting a sound only stores a pointer
 * and a position; Mix moves them on and frees a voice after its last frame, so the samples must
 * stay in place until then.
 */
#include "export/mixer.h"

namespace {

int16_t Saturate(int32_t v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

}  // namespace

int OfflineMixer::PlaySound(const Pcm* sound) {
  for (int i = 0; i < kChannels; ++i) {
    if (channels_[i].pcm) continue;
    // A sound without samples is over as soon as it starts.
    if (sound->frames() > 0) channels_[i] = Voice{sound, 0};
    return i;
  }
  return -1;
}

void OfflineMixer::PlayMusic(const Pcm* music, int loops) {
  music_ = music->frames() > 0 ? Voice{music, 0} : Voice{};
  const int plays = MusicPlays(loops);
  // Counts the plays after the first: 3 plays leave 2 repeats. A -1 is never lowered in Mix, so
  // the music goes on.
  music_repeats_ = plays < 0 ? -1 : plays - 1;
}

void OfflineMixer::HaltMusic() { music_ = Voice{}; }

int OfflineMixer::BusyChannels() const {
  int busy = 0;
  for (const Voice& v : channels_) busy += v.pcm != nullptr;
  return busy;
}

void OfflineMixer::Mix(int16_t* out, size_t frames) {
  for (size_t f = 0; f < frames; ++f) {
    int16_t left = 0, right = 0;
    if (music_.pcm) {
      const int16_t* s = &music_.pcm->samples[music_.at * 2];
      left = s[0];
      right = s[1];
      if (++music_.at == music_.pcm->frames()) {
        if (music_repeats_ == 0) {
          music_ = Voice{};
        } else {
          music_.at = 0;
          if (music_repeats_ > 0) --music_repeats_;
        }
      }
    }
    for (Voice& v : channels_) {
      if (!v.pcm) continue;
      const int16_t* s = &v.pcm->samples[v.at * 2];
      // Held to 16 bits after each addition, so order matters: 30000 + 10000 - 10000 gives 22767.
      left = Saturate(int32_t{left} + s[0]);
      right = Saturate(int32_t{right} + s[1]);
      if (++v.at == v.pcm->frames()) v = Voice{};
    }
    out[2 * f] = left;
    out[2 * f + 1] = right;
  }
}
