// The title menu: PLAY, CREDIT and EXIT.
#pragma once

#include "state/game.h"

// What one visit of the title shows is the game record's title_view.

// Runs the title's own loop until PLAY is chosen (EXIT leaves the program).
void title_screen();
// The loop of the menu alone, from its top with the visit as title_view
// holds it: where a replay resumes a pass the title presented.
void TitleMenuLoop();
