// The game's random sequence, carried by the game itself.
//
// The game was made on a system whose C library, never seeded, hands out the
// sequence of an additive feedback generator: every word is the sum of the
// words 3 and 31 places before it, and a value is a word without its lowest
// bit. That is the generator here, so the game draws the same numbers on
// every system (whatever its own C library does) and its place in the
// sequence is a plain value that can be saved and restored with the rest of
// the game.
#pragma once

#include <cstdint>

// The words the generator looks back over.
constexpr int kRandomWords = 34;

struct RandomState {
  uint32_t words[kRandomWords];  // the last 34 words of the sequence
  int32_t oldest;                // index of the oldest word, where the next one goes
  int64_t draws;                 // values handed out since the sequence started
};

// The state before the first value of the sequence that starts from seed
// (a seed of 0 counts as 1). The game never picks a seed: it starts from 1.
RandomState RandomStart(uint32_t seed);
// The next value of the sequence, 0 ... 2^31 - 1.
int32_t RandomNext(RandomState& s);
