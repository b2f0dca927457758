#include "play/pause.h"

#include "draw/blit.h"
#include "draw/input.h"
#include "draw/loop.h"
#include "effects/starfield.h"
#include "play/picture.h"
#include "state/sheets.h"

void PauseCheck(PlayContext& pc) {
  // Kept on purpose: old_start is never reset, so START held into the first play
  // frame pauses only in later games (NOT-BUGS.md).
  if (!keys(kButtonStart)) {
    old_start = 1;
    return;
  }
  if (old_start == 0) return;
  old_start = 0;
  PauseLoop(pc);
}

void PauseLoop(PlayContext& pc) {
  for (;;) {
    ClearScreen(ScreenRGB(0, 0, 0));
    starfield();
    DrawPlayPicture(pc);  // Kept on purpose: no life icons while paused (NOT-BUGS.md).
    const SheetRect& banner = sheet::kPauseBanner;
    if (BlinkStep()) DrawSprite(Sprites, 112, 88, banner.w, banner.h, banner.x, banner.y);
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
