/*
 * Runs one frame of each screen shown between stretches of play, drawing it and counting down its
 * timer. When the timer reaches exactly 0 the screen hands over: world clear to NextWorld, next
 * world to InitWorld, game over to the title. The flags play_clear and play_sound start a tune on
 * one pass only, and the handover sets them again for a later screen.
 */
#include "screens/between_worlds.h"

#include "draw/anim.h"
#include "draw/audio.h"
#include "draw/blit.h"
#include "draw/input.h"
#include "draw/text.h"
#include "effects/explosion.h"
#include "effects/starfield.h"
#include "play/formation.h"
#include "play/picture.h"
#include "play/rules.h"
#include "play/world.h"
#include "state/sheets.h"

namespace {

void StarBackground() {
  ClearScreen(ScreenRGB(0, 0, 0));
  starfield();
}

}  // namespace

void WorldClearScreen(PlayContext& pc) {
  StarBackground();
  DrawBottomPanel();
  DrawStatusLine(pc);
  DrawLifeIcons(pc);
  MoveDrawExplosion();
  pc.clear_timer -= 1;
  // At most one explosion starts per pass, and only once more than 600 ticks have gone by since
  // the last.
  if (TickSub(GetTicks(), Artifice.last_tick) > 600) {
    Artifice.last_tick = GetTicks();
    int x = NextRand() % 256;
    int y = NextRand() % 176;
    CreateExplosion(x, y, 0, 0, 4, 0);
    PlaySound(sfx_artifice);
  }
  DrawBg(Clear, 80, 64, 1);
  if (play_clear) {
    PlayMusic(music_clear, 0);
    play_clear = 0;
  }
  // NextWorld raises pc.world here, so the next screen's caption already shows the new number.
  if (pc.clear_timer == 0) NextWorld(pc);
}

void NextWorldScreen(PlayContext& pc) {
  StarBackground();
  DrawBottomPanel();
  DrawStatusLine(pc);
  DrawLifeIcons(pc);
  pc.intro_timer -= 1;
  if (play_sound) {
    PlayMusic(music_begin, 0);
    play_sound = 0;
  }
  const SheetRect& caption = sheet::kWorldCaption;
  DrawSprite(Sprites, 80, 96, caption.w, caption.h, caption.x, caption.y);
  DrawInt24(font24, pc.world, 192, 96);
  SweepExplosions();
  if (pc.intro_timer == 0) InitWorld(pc);
}

void GameOverScreen(PlayContext& pc) {
  StarBackground();
  DrawStatusLine(pc);
  DrawBottomPanel();
  DrawFormation(pc);
  if (play_sound) {
    PlayMusic(music_gameover, 0);
    play_sound = 0;
  }
  // Kept on purpose: the banner goes on with the ship's record (NOT-BUGS.md).
  const SheetStrip& banner = sheet::kGameOverBanner;
  Draw_animated(Ship, Gameover, 104, 48, banner.w, banner.h, banner.x, banner.y, banner.frames, 150);
  const SheetRect& caption = sheet::kGameOverCaption;
  if (BlinkStep()) DrawSprite(Gameover, 80, 144, caption.w, caption.h, caption.x, caption.y);
  pc.over_timer -= 1;
  if (pc.over_timer == 0) {
    // EndPlayFrame loaded this timer with kGameOverFrames for this screen; it goes back to the 60
    // frames that play counts down once no lives are left.
    pc.over_timer = kGameOverDelay;
    play_sound = 1;
    play_menu = 1;
    gamestate = kStateTitle;
  }
}
