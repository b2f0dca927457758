/*
 * Runs the handler that gamestate selects, once per pass, and can also re-enter a pass partway, at
 * the title's or the pause's own loop, finishing with what follows that loop in the pass.
 */
#include "shell/state.h"

#include "draw/audio.h"
#include "play/pause.h"
#include "play/play_frame.h"
#include "play/world.h"
#include "screens/between_worlds.h"
#include "screens/title.h"

void TitleState(PlayContext& pc) {
  if (play_menu) {
    PlayMusic(music_menu, -1);
    // Cleared so that the tune starts once per request, not at each title pass.
    play_menu = 0;
  }
  NewGameReset(pc);
  title_screen();
  BeginGame(pc);
}

void RunStateHandler(PlayContext& pc) {
  switch (gamestate) {
    case kStateTitle: TitleState(pc); break;
    case kStatePlay: PlayFrame(pc); break;
    case kStateWorldClear: WorldClearScreen(pc); break;
    case kStateNextWorld: NextWorldScreen(pc); break;
    case kStateGameOver: GameOverScreen(pc); break;
    default: break;
  }
}

void ResumeStateHandler(PlayContext& pc, Loop loop) {
  switch (loop) {
    case Loop::kFrame: RunStateHandler(pc); break;
    case Loop::kTitle:
      TitleMenuLoop();
      BeginGame(pc);  // the rest of the state 0 handler
      break;
    case Loop::kPause:
      PauseLoop(pc);
      PlayFrameAfterPause(pc);
      break;
  }
}
