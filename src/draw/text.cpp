#include "draw/text.h"

#include <cstdio>
#include <cstring>

#include "draw/blit.h"

// Kept on purpose: bytes outside the font's 64 characters draw other cells, and
// any other style draws as style 0 (NOT-BUGS.md).
void DrawText9(Picture* sheet, const char* text, int x, int y, int style) {
  // The count of characters is an 8-bit value: texts are at most 255 long.
  uint8_t n = static_cast<uint8_t>(std::strlen(text));
  int band = style == 1 ? 36 : style == 2 ? 72 : 0;
  for (int i = 0; i < n; ++i) {
    uint8_t g = static_cast<uint8_t>(static_cast<unsigned char>(text[i]) - 32);
    DrawSprite(sheet, x, y, 9, 9, (g % 16) * 9, (g / 16) * 9 + band);
    x += 9;
  }
}

int CenteredTextX(int length) {
  int width = 320 - 9 * length;
  // Halved with rounding toward minus infinity.
  return width >= 0 ? width / 2 : -((-width + 1) / 2);
}

void DrawText9_center_x(Picture* sheet, const char* text, uint16_t y, int style) {
  DrawText9(sheet, text, CenteredTextX(static_cast<int>(std::strlen(text))), y, style);
}

void DrawText24(Picture* sheet, const char* text, int x, int y) {
  uint8_t n = static_cast<uint8_t>(std::strlen(text));
  for (int i = 0; i < n; ++i) {
    uint8_t g = static_cast<uint8_t>(static_cast<unsigned char>(text[i]) - 48);
    DrawSprite(sheet, x, y, 25, 30, (g % 16) * 25, (g / 16) * 30);
    x += 25;
  }
}

void DrawInt24(Picture* sheet, int value, int x, int y) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%02i", value);
  DrawText24(sheet, buffer, x, y);
}
