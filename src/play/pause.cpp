#include "play/pause.h"

#include "draw/blit.h"
#include "draw/input.h"
#include "effects/starfield.h"
#include "play/play_frame.h"
#include "shell/assets.h"
#include "shell/harness.h"
#include "shell/state.h"

// Kept on purpose: one counter, draw, for the pause banner and the game-over
// caption (NOT-BUGS.md).
bool BlinkStep() {
  int t = draw;
  draw = t + 1;
  bool shown = t > 25;
  t = draw;
  draw = t + 1;
  if (t > 75) draw = 0;
  return shown;
}

void PauseCheck(PlayContext& pc) {
  // Kept on purpose: old_start is never reset, so START held into the first play
  // frame pauses only in later games (NOT-BUGS.md).
  if (!keys(kButtonStart)) {
    old_start = 1;
    return;
  }
  if (old_start == 0) return;
  old_start = 0;
  for (;;) {
    ClearScreen(ScreenRGB(0, 0, 0));
    starfield();
    DrawPlayPicture(pc);  // Kept on purpose: no life icons while paused (NOT-BUGS.md).
    if (BlinkStep()) DrawSprite(Sprites, 112, 88, 96, 64, 128, 96);
    if (keys(kButtonStart)) {
      if (old_start) {
        old_start = 0;
        return;  // this pass is not presented: the play frame goes on
      }
    } else {
      old_start = 1;
    }
    Present(Loop::kPause);
  }
}
