// Game pads through the SDL 1.2 compatibility layer's game-controller mode,
// which numbers a pad's buttons by their role whatever the make of the pad
// (PadButton and PadAxis in draw/bindings.h).
#pragma once

#include "draw/bindings.h"

// The number of game pads being read.
int OpenPadCount();
