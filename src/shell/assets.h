// The game's 21 asset files, loaded into their handles in the game record.
#pragma once

#include "draw/platform.h"
#include "state/game.h"

constexpr int kAssetCount = 21;

// Loads every asset from the working directory in the fixed order, printing
// the progress count before each. On failure returns false with a one-line
// message ("cannot load PATH: reason" or a size complaint) in message.
bool LoadAssets(char *message, int message_size);
// Frees every asset that was loaded, in the fixed order.
void FreeAssets();
