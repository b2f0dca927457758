/*
 * Reads and advances the buttons, clock and random state kept in the game record; time follows the
 * counted presents, not the machine's clock.
 */
#include "draw/input.h"

#include "state/display.h"
#include "state/game.h"

uint8_t keys(int n) {
  // The mask holds buttons 0 to 31; a negative shift would be undefined.
  if (n < 0 || n > 31) return 0;
  return static_cast<uint8_t>((game.buttons >> n) & 1u);
}

int TicksAfter(long long presents) {
  long long ms = 1000 + presents * 1000 / kPassesPerSecond;
  // The clock is a 32-bit value; after about 24 days it wraps around.
  return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(ms)));
}

int GetTicks() { return TicksAfter(game.presents); }

int NextRand() { return RandomNext(game.random_state); }

unsigned Random(unsigned n) { return static_cast<unsigned>(NextRand()) % n; }

// For 3 and 5, the remainder by 3 is added to 3.
int random_int(int lo, int hi) { return lo + NextRand() % (hi - lo + 1); }

void SetButtons(uint32_t mask) { game.buttons = mask; }
uint32_t CurrentButtons() { return game.buttons; }
void CountPresent() { ++game.presents; }
long long PresentCount() { return game.presents; }
long long RandCalls() { return game.random_state.draws; }
