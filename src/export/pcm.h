// Sound as the game's mixer plays it: 44,100 sample frames a second, two
// channels, signed 16 bits. Every export is made in this one format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "state/display.h"

constexpr int kSampleRate = 44100;

// Interleaved samples: left, right, left, right...
struct Pcm {
  std::vector<int16_t> samples;
  size_t frames() const { return samples.size() / 2; }
};

// The first sample frame of pass n (passes count from 1): pass n covers
// [PassStartFrame(n), PassStartFrame(n + 1)), 735 frames at 60 passes a second.
constexpr long long PassStartFrame(long long pass) { return (pass - 1) * kSampleRate / kPassesPerSecond; }
