// A fingerprint of the whole state of the game, written into recordings and
// compared when they are replayed, so that a replay that no longer plays the
// same way is noticed at once.
#pragma once

#include <cstdint>

// FNV-1a (64 bits) over everything that decides how the game goes on: the
// checked fields of the game record (state/fields.h: the play context, the
// game state and its latches, the press latches and the blink counter, the
// ship marker, the title menu, the animation records, the explosion pool,
// the stars, the count of random numbers drawn and the clock). Values are
// fed byte by byte in a fixed order, so the result does not depend on how
// the compiler lays the records out.
uint64_t StateChecksum();
