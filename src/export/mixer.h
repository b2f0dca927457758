// The game's mixer, played offline: the same rules as the mixer library the
// game plays its sounds through, in whole integers, so that the same
// requests give the same samples on every machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "draw/audio.h"
#include "export/pcm.h"

class OfflineMixer {
 public:
  static constexpr int kChannels = kEffectChannels;

  // A sound effect, once, on the first free channel; dropped (returning -1)
  // when all are busy. Returns the channel.
  int PlaySound(const Pcm* sound);
  // Music in place of any that plays, from its start, MusicPlays(loops)
  // times (draw/audio.h). The repeats join without a gap.
  void PlayMusic(const Pcm* music, int loops);
  void HaltMusic();
  // Mixes the next frames sample frames into out (interleaved stereo) and
  // moves on by as much. Each sample is the music's, then each channel's
  // added in channel order, every sum held within 16 bits: the library's own
  // mixing at its default, full volumes.
  void Mix(int16_t* out, size_t frames);

  bool MusicPlaying() const { return music_.pcm != nullptr; }
  int BusyChannels() const;

 private:
  struct Voice {
    const Pcm* pcm = nullptr;
    size_t at = 0;  // the next sample frame
  };
  Voice channels_[kChannels];
  Voice music_;
  int music_repeats_ = 0;  // plays left after this one; -1: forever
};
