// Buttons, the millisecond clock and the random sequence.
#pragma once

#include <cstdint>

#include "state/game.h"

// The console's button numbers that the game reads.
enum Button : int {
  kButtonUp = 0,
  kButtonLeft = 2,
  kButtonDown = 4,
  kButtonRight = 6,
  kButtonStart = 8,
  kButtonSelect = 9,
  kButtonX = 14,
};

// 1 while button n is held in the current snapshot, else 0.
uint8_t keys(int n);
// Milliseconds: 1000 + floor(presents * 1000 / kPassesPerSecond), locked to the frames.
int GetTicks();
// 0 ... n - 1 (n >= 1).
unsigned Random(unsigned n);
// lo ... hi, both included (hi >= lo).
int random_int(int lo, int hi);
// The next value of the game's random sequence.
int NextRand();

// Where the game stands in its random sequence is the game record's
// random_state, saved and restored with the rest of the game.

// ---- driven by the present step -----------------------------------------

// Replaces the button snapshot (bit n = button n held).
void SetButtons(uint32_t mask);
uint32_t CurrentButtons();
// Counts one present: the clock moves on by one pass (state/display.h).
void CountPresent();
long long PresentCount();
// How many values have been drawn from the random sequence.
long long RandCalls();
// The clock reading after the given number of presents.
int TicksAfter(long long presents);
