// The pictures of the play field that several screens draw: the bottom
// panel, the status line, the life icons, the play picture the pause loop
// repeats, and the blink of the pause banner and the game-over caption.
#pragma once

#include "state/game.h"

void DrawBottomPanel();
void DrawStatusLine(PlayContext& pc);
void DrawLifeIcons(const PlayContext& pc);
// From the bottom panel to the explosions: the panel, the status line, both
// kinds of shots, the formation, the ship and the explosions.
void DrawPlayPicture(PlayContext& pc);
// One step of the blink counter shared by the pause banner and the game-over
// caption; true when the picture is shown on this pass.
bool BlinkStep();
