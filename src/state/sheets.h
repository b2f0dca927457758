// The layouts of the game's pictures: which region of which sheet holds
// what. The game draws from these regions, the asset generator (tools/)
// paints its pictures into them, and the tests check both against them; a
// picture made by hand only has to respect them (and use magenta for its
// transparent pixels).
#pragma once

struct SheetRect {
  int x, y, w, h;
};

// A strip of frames of w x h side by side: frame f at (x + w * f, y).
struct SheetStrip {
  int x, y, w, h, frames;
  constexpr SheetRect Frame(int f) const { return SheetRect{x + w * f, y, w, h}; }
  constexpr int Right() const { return x + w * frames; }
};

struct SheetSize {
  int w, h;
};

// A font: cells of w x h, `per_row` cells a row in character order from
// `first`; the styles' bands follow each other `band` pixels apart.
struct SheetFont {
  int w, h, per_row, first, band, styles;
  // The top-left corner of a character's cell in a style's band.
  constexpr int CellX(int code) const { return ((code - first) % per_row) * w; }
  constexpr int CellY(int code, int style) const { return ((code - first) / per_row) * h + band * style; }
};

namespace sheet {

// ---- Sprites: gfx/sprites.bmp ----------------------------------------------------
constexpr SheetRect kBottomPanel{0, 0, 320, 96};
constexpr SheetStrip kMonsterShot{32, 112, 16, 16, 2};
constexpr SheetStrip kPlayerShot{64, 112, 16, 16, 2};
constexpr SheetRect kPauseBanner{128, 96, 96, 64};
constexpr SheetRect kWorldCaption{304, 96, 96, 32};
constexpr SheetStrip kShip{0, 128, 32, 32, 2};
// One strip of 14 monster frames on each of three lines.
constexpr int kMonsterFrames = 14;
constexpr SheetStrip MonsterStrip(int line) { return SheetStrip{0, line, 32, 32, kMonsterFrames}; }
constexpr int kMonsterStripLines[3] = {160, 192, 224};
// Kept on purpose: the rows' sheet lines follow no pattern (NOT-BUGS.md).
constexpr int kMonsterLineOfRow[9] = {160, 192, 224, 192, 160, 224, 192, 224, 160};
constexpr SheetRect kLifeIcon{16, 272, 16, 16};
constexpr SheetSize kSprites{448, 288};

// ---- title: gfx/title.bmp, the whole screen ---------------------------------------
constexpr SheetSize kTitle{320, 240};
// The band holding the logo (KORVO ZAP and its shadow), which the board's
// web site cuts out of the title picture.
constexpr SheetRect kTitleLogo{16, 8, 288, 76};

// ---- font9: gfx/font9.bmp, the 9 x 9 font in three styles --------------------------
// Characters 32 ... 95, sixteen a row, four rows a style.
constexpr SheetFont kFont9{9, 9, 16, 32, 36, 3};
constexpr SheetSize kFont9Sheet{144, 108};

// ---- font24: gfx/font25.bmp, the 25 x 30 font -------------------------------------
// One row of sixteen cells from the digit zero; the game draws the digits.
constexpr SheetFont kFont25{25, 30, 16, '0', 0, 1};
constexpr SheetSize kFont25Sheet{400, 30};
constexpr SheetSize kFont25Digits{250, 30};

// ---- Clear: gfx/clear.bmp, drawn whole ----------------------------------------------
constexpr SheetSize kClear{160, 80};

// ---- Explo: gfx/explosion.bmp, one strip per kind of explosion ----------------------
// Kinds 1 to 4: a monster, the ship, a ground burst, a firework.
// Kept on purpose: the ship's explosion has 7 frames (NOT-BUGS.md).
constexpr SheetStrip kExplosionKinds[5] = {
    {0, 0, 0, 0, 0}, {0, 0, 64, 64, 8}, {0, 64, 64, 64, 7}, {0, 192, 32, 32, 8}, {0, 272, 64, 64, 4},
};
constexpr SheetSize kExplosions{512, 336};

// ---- Gameover: gfx/gameover.bmp -----------------------------------------------------
constexpr SheetStrip kGameOverBanner{0, 0, 112, 96, 2};
constexpr SheetRect kGameOverCaption{0, 96, 160, 32};
constexpr SheetSize kGameOver{224, 128};

// ---- every region inside its sheet ----------------------------------------------------
constexpr bool Inside(const SheetRect& r, const SheetSize& s) { return r.x + r.w <= s.w && r.y + r.h <= s.h; }
constexpr bool Inside(const SheetStrip& r, const SheetSize& s) { return r.Right() <= s.w && r.y + r.h <= s.h; }
static_assert(Inside(kBottomPanel, kSprites) && Inside(kMonsterShot, kSprites) && Inside(kPlayerShot, kSprites) &&
              Inside(kPauseBanner, kSprites) && Inside(kWorldCaption, kSprites) && Inside(kShip, kSprites) &&
              Inside(MonsterStrip(224), kSprites) && Inside(kLifeIcon, kSprites));
static_assert(kSprites.w == kMonsterFrames * 32 && kSprites.h == kLifeIcon.y + kLifeIcon.h,
              "the sheet is as small as its regions allow");
static_assert(Inside(kExplosionKinds[1], kExplosions) && Inside(kExplosionKinds[2], kExplosions) &&
              Inside(kExplosionKinds[3], kExplosions) && Inside(kExplosionKinds[4], kExplosions));
static_assert(Inside(kTitleLogo, kTitle));
static_assert(Inside(kGameOverBanner, kGameOver) && Inside(kGameOverCaption, kGameOver));
static_assert(kFont9Sheet.w == kFont9.per_row * kFont9.w && kFont9Sheet.h == kFont9.band * kFont9.styles);
static_assert(kFont25Sheet.w == kFont25.per_row * kFont25.w && kFont25Digits.w == 10 * kFont25.w);

}  // namespace sheet
