#include "draw/input.h"

namespace {
uint32_t g_buttons = 0;
long long g_presents = 0;
}  // namespace

// Kept on purpose: always from seed 1, so every run is the same game for the
// same buttons (NOT-BUGS.md).
RandomState random_state = RandomStart(1);

uint8_t keys(int n) {
  if (n < 0 || n > 31) return 0;
  return static_cast<uint8_t>((g_buttons >> n) & 1u);
}

int TicksAfter(long long presents) {
  long long ms = 1000 + presents * 1000 / 60;
  // The clock is a 32-bit value; after about 24 days it wraps around.
  return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(ms)));
}

int GetTicks() { return TicksAfter(g_presents); }

int NextRand() { return RandomNext(random_state); }

unsigned Random(unsigned n) { return static_cast<unsigned>(NextRand()) % n; }

int random_int(int lo, int hi) { return lo + NextRand() % (hi - lo + 1); }

void SetButtons(uint32_t mask) { g_buttons = mask; }
uint32_t CurrentButtons() { return g_buttons; }
void CountPresent() { ++g_presents; }
long long PresentCount() { return g_presents; }
long long RandCalls() { return random_state.draws; }
