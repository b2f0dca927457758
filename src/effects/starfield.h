// One falling star in each screen column, behind every screen but the title.
#pragma once

#include "state/game.h"

// stars[320] and the column counter m that both operations share live in the
// game record.

void init_starfield();
void starfield();
