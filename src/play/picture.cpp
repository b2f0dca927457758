/*
 * Draws the parts of the play field from the game record and the sprite sheet. DrawPlayPicture
 * paints from back to front, so its call order decides what covers what. It takes the ship's place
 * from Sprite[0], whose x DrawPlayField copies from ship_x beforehand, while BlinkStep moves a
 * global counter on at each call.
 */
#include "play/picture.h"

#include <cstdio>

#include "draw/anim.h"
#include "draw/blit.h"
#include "draw/text.h"
#include "effects/explosion.h"
#include "play/formation.h"
#include "state/sheets.h"

void DrawBottomPanel() {
  const SheetRect& r = sheet::kBottomPanel;
  DrawSprite(Sprites, 0, 144, r.w, r.h, r.x, r.y);
}

void DrawStatusLine(PlayContext& pc) {
  std::snprintf(pc.text_buf, sizeof pc.text_buf, "WORLD: %02d     SCORE: %06d", pc.world, pc.score);
  DrawText9_center_x(font9, pc.text_buf, 0, 2);
}

void DrawLifeIcons(const PlayContext& pc) {
  const SheetRect& r = sheet::kLifeIcon;
  for (int i = 0; i < pc.lives; ++i) DrawSprite(Sprites, 16 * i, 224, r.w, r.h, r.x, r.y);
}

void DrawPlayPicture(PlayContext& pc) {
  DrawBottomPanel();
  DrawStatusLine(pc);
  for (int i = 0; i < pc.max_shots; ++i) {
    const PlayerShot& s = pc.shots[i];
    const SheetStrip& k = sheet::kPlayerShot;
    if (s.active) Draw_animated(Player_Shoot, Sprites, s.x, s.y, k.w, k.h, k.x, k.y, k.frames, 70);
  }
  for (int i = 0; i < pc.max_enemy_shots; ++i) {
    const EnemyShot& s = pc.enemy_shots[i];
    const SheetStrip& k = sheet::kMonsterShot;
    if (s.active) {
      Draw_animated(Monster_Shoot, Sprites, static_cast<int>(s.x), static_cast<int>(s.y), k.w, k.h, k.x, k.y, k.frames,
                    70);
    }
  }
  DrawFormation(pc);
  if (pc.ship_dead == 0 && pc.landed == 0) {
    const SheetStrip& k = sheet::kShip;
    Draw_animated_sprite(Ship, Sprites, Sprite[0].x, Sprite[0].y, k.w, k.y, k.frames, 150);
  }
  MoveDrawExplosion();
}

// Kept on purpose: one counter, draw, for the pause banner and the game-over
// caption (NOT-BUGS.md).
bool BlinkStep() {
  // The counter rises by two a pass. From 0, the 13 passes at 0 to 24 are hidden and the 26 at 26
  // to 76 are shown; at 76 the first step gives 77, above 75, and the count restarts.
  int t = draw;
  draw = t + 1;
  bool shown = t > 25;
  t = draw;
  draw = t + 1;
  if (t > 75) draw = 0;
  return shown;
}
