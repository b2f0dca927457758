#include "state/random.h"

namespace {

// Each word is the sum of the words this many places before it.
constexpr int kNearLag = 3;
constexpr int kFarLag = 31;
// Words made before the first value handed out: the 34 start words, then
// 310 more that are thrown away so that the start pattern has mixed in.
constexpr int kWordsBeforeFirstValue = 344;

// The next word; it replaces the oldest.
uint32_t Step(RandomState& s) {
  uint32_t far = s.words[(s.oldest + kRandomWords - kFarLag) % kRandomWords];
  uint32_t near = s.words[(s.oldest + kRandomWords - kNearLag) % kRandomWords];
  uint32_t word = far + near;  // wraps modulo 2^32
  s.words[s.oldest] = word;
  s.oldest = (s.oldest + 1) % kRandomWords;
  return word;
}

}  // namespace

RandomState RandomStart(uint32_t seed) {
  RandomState s{};
  // The first 31 words: the seed (taken as a signed 32-bit number), then each
  // word 16807 times the one before it, modulo 2^31 - 1, kept non-negative.
  constexpr int64_t kModulus = 2147483647;
  int64_t w = static_cast<int32_t>(seed == 0 ? 1u : seed);
  s.words[0] = static_cast<uint32_t>(w);
  for (int i = 1; i < kFarLag; ++i) {
    w = 16807 * w % kModulus;
    if (w < 0) w += kModulus;
    s.words[i] = static_cast<uint32_t>(w);
  }
  // Words 31 to 33 repeat words 0 to 2.
  for (int i = kFarLag; i < kRandomWords; ++i) s.words[i] = s.words[i - kFarLag];
  s.oldest = 0;
  for (int i = kRandomWords; i < kWordsBeforeFirstValue; ++i) Step(s);
  s.draws = 0;
  return s;
}

int32_t RandomNext(RandomState& s) {
  ++s.draws;
  return static_cast<int32_t>(Step(s) >> 1);
}
