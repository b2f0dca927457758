// One frame of play (game state 1).
#pragma once

#include "shell/play_context.h"

void PlayFrame(PlayContext& pc);
// The whole play picture (ship marker, panel, status, shots, formation,
// ship, explosions, life icons).
void DrawPlayField(PlayContext& pc);
// The part of it that the pause loop repeats: from the bottom panel to the
// explosions.
void DrawPlayPicture(PlayContext& pc);
void EndPlayFrame(PlayContext& pc);

// Pictures shared with the screens between worlds.
void DrawBottomPanel();
void DrawStatusLine(PlayContext& pc);
void DrawLifeIcons(const PlayContext& pc);
