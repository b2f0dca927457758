// The game's own random sequence: the values of the C library the game was
// made with, on every system, and a state that can be saved and restored.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "draw/input.h"
#include "state/random.h"

namespace {

constexpr long long kLongRun = 10000000;

// FNV-1a over the values, each as four bytes lowest first.
uint64_t Digest(RandomState s, long long count) {
  uint64_t h = 14695981039346656037ull;
  for (long long i = 0; i < count; ++i) {
    uint32_t v = static_cast<uint32_t>(RandomNext(s));
    for (int b = 0; b < 4; ++b) {
      h ^= (v >> (8 * b)) & 0xFFu;
      h *= 1099511628211ull;
    }
  }
  return h;
}

TEST(RandomSequence, StartsWithTheValuesOfTheUnseededCLibrary) {
  RandomState s = RandomStart(1);
  const int32_t first[] = {1804289383, 846930886, 1681692777, 1714636915, 1957747793,
                           424238335,  719885386, 1649760492, 596516649,  1189641421};
  for (int32_t want : first) EXPECT_EQ(RandomNext(s), want);
}

TEST(RandomSequence, FirstTenMillionValuesHaveTheirDigest) {
  // The same check on a system whose C library differs: these are the
  // values of the one below.
  EXPECT_EQ(Digest(RandomStart(1), kLongRun), 0xa9c3158f869daa28ull);
}

#ifdef __GLIBC__
TEST(RandomSequence, FirstTenMillionValuesAreThoseOfTheCLibrary) {
  std::srand(1);  // the state of a sequence that was never seeded
  RandomState s = RandomStart(1);
  for (long long i = 0; i < kLongRun; ++i) {
    int want = std::rand();
    int got = RandomNext(s);
    if (got != want) FAIL() << "value " << i << ": " << got << " instead of " << want;
  }
}

TEST(RandomSequence, EverySeedStartsWhereTheCLibraryStarts) {
  // 0 counts as 1; seeds above 2^31 are taken as negative numbers.
  for (uint32_t seed : {0u, 2u, 7u, 4242u, 2147483647u, 2147483648u, 2147483649u, 4294967295u}) {
    std::srand(seed);
    RandomState s = RandomStart(seed);
    for (int i = 0; i < 100000; ++i) {
      int want = std::rand();
      int got = RandomNext(s);
      if (got != want) FAIL() << "seed " << seed << ", value " << i << ": " << got << " instead of " << want;
    }
  }
}
#endif

TEST(RandomSequence, ARestoredStateResumesTheSameValues) {
  RandomState s = RandomStart(1);
  for (int i = 0; i < 12345; ++i) RandomNext(s);
  const RandomState saved = s;
  std::vector<int32_t> first, again;
  for (int i = 0; i < 1000; ++i) first.push_back(RandomNext(s));
  EXPECT_EQ(s.draws, 12345 + 1000);
  s = saved;
  EXPECT_EQ(s.draws, 12345);
  for (int i = 0; i < 1000; ++i) again.push_back(RandomNext(s));
  EXPECT_EQ(again, first);
}

TEST(RandomSequence, TheGamesDrawsResumeFromASavedState) {
  random_state = RandomStart(1);
  for (int i = 0; i < 320; ++i) Random(145);  // the start-up's stars
  const RandomState saved = random_state;
  auto draw = [] {
    std::vector<int> v;
    for (int i = 0; i < 500; ++i) {
      v.push_back(random_int(0, 80));
      v.push_back(random_int(0, 5));
      v.push_back(NextRand() % 256);
    }
    return v;
  };
  std::vector<int> first = draw();
  EXPECT_EQ(RandCalls(), 320 + 1500);
  random_state = saved;
  EXPECT_EQ(RandCalls(), 320);
  EXPECT_EQ(draw(), first);
  EXPECT_EQ(RandCalls(), 320 + 1500);
}

}  // namespace
