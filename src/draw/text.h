// Bitmap text: the 9 x 9 font in three styles and the 25 x 30 digits.
#pragma once

#include <cstdint>

#include "draw/picture.h"

void DrawText9(Picture* sheet, const char* text, int x, int y, int style);
// Centred across the 320-pixel screen width.
void DrawText9_center_x(Picture* sheet, const char* text, uint16_t y, int style);
// The x at which DrawText9_center_x starts a text of this many characters.
int CenteredTextX(int length);
void DrawText24(Picture* sheet, const char* text, int x, int y);
void DrawInt24(Picture* sheet, int value, int x, int y);
