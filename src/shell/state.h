// The game-state machine's globals: the current state, the one-shot audio
// latches and the press latches that live for the whole run.
#pragma once

#include "shell/play_context.h"

enum GameState : int {
  kStateTitle = 0,
  kStatePlay = 1,
  kStateWorldClear = 2,
  kStateNextWorld = 3,
  kStateGameOver = 4,
};

extern int gamestate;
extern int play_menu, play_ingame, play_clear, play_sound, play_ohno, play_okay;
extern int old_key, old_start, draw;

// The one play context of the run.
extern PlayContext play;

// The start values given once at start-up.
void SetStartValues(PlayContext& pc);
// The new-game reset made each time the title is reached.
void NewGameReset(PlayContext& pc);
// One pass of the frame loop: the handler of the current state.
void RunStateHandler(PlayContext& pc);
// The state 0 handler: a new game is set up around the title menu.
void TitleState(PlayContext& pc);
