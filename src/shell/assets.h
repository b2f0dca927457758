// The game's 21 asset files, loaded into their handles in the game record.
#pragma once

#include "draw/audio.h"
#include "draw/picture.h"
#include "state/assets.h"
#include "state/error.h"
#include "state/game.h"

// Loads every asset from the working directory through the machine's
// backend, in the fixed order, printing the progress count before each. On
// failure returns false with a one-line reason ("cannot load PATH: reason"
// or a size complaint).
bool LoadAssets(Error* error);
// Frees every asset that was loaded, in the fixed order.
void FreeAssets();
