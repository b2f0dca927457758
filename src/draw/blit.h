// Drawing into the screen: sprite-sheet regions, whole pictures, a cleared
// screen and single pixels.
#pragma once

#include <cstdint>

#include "draw/platform.h"

// Copies the w x h region at (sx, sy) of sheet to (x, y) on the screen,
// leaving out the sheet's magenta pixels. Clipped to sheet and screen.
void DrawSprite(Picture* sheet, int x, int y, int w, int h, int sx, int sy);
// Copies the whole picture (up to 480 x 272) to (x, y); keyed switches the
// magenta colour key on for this picture (it then stays on).
void DrawBg(Picture* picture, int x, int y, int keyed);
// Fills the whole screen with a pixel value in the screen's format.
void ClearScreen(uint32_t colour);
// Writes one pixel value; no clipping.
void putpixel(Picture* surface, int x, int y, uint32_t pixel);
// A colour in the screen's pixel format.
uint32_t ScreenRGB(uint8_t r, uint8_t g, uint8_t b);
