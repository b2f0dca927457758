#include "draw/text.h"

#include <cstdio>
#include <cstring>

#include "draw/blit.h"
#include "state/sheets.h"

namespace {

// The character's cell, counted from the font's first character as an
// unsigned byte, so that every byte lands in some cell of the grid.
uint8_t CellOf(char ch, const SheetFont& font) {
  return static_cast<uint8_t>(static_cast<unsigned char>(ch) - font.first);
}

}  // namespace

// Kept on purpose: bytes outside the font's 64 characters draw other cells, and
// any other style draws as style 0 (NOT-BUGS.md).
void DrawText9(Picture* sheet, const char* text, int x, int y, int style) {
  // The count of characters is an 8-bit value: texts are at most 255 long.
  const SheetFont& f = sheet::kFont9;
  uint8_t n = static_cast<uint8_t>(std::strlen(text));
  int band = style == 1 ? f.band : style == 2 ? 2 * f.band : 0;
  for (int i = 0; i < n; ++i) {
    uint8_t g = CellOf(text[i], f);
    DrawSprite(sheet, x, y, f.w, f.h, (g % f.per_row) * f.w, (g / f.per_row) * f.h + band);
    x += f.w;
  }
}

int CenteredTextX(int length) {
  int width = kScreenWidth - sheet::kFont9.w * length;
  // Halved with rounding toward minus infinity.
  return width >= 0 ? width / 2 : -((-width + 1) / 2);
}

void DrawText9_center_x(Picture* sheet, const char* text, uint16_t y, int style) {
  DrawText9(sheet, text, CenteredTextX(static_cast<int>(std::strlen(text))), y, style);
}

void DrawText24(Picture* sheet, const char* text, int x, int y) {
  const SheetFont& f = sheet::kFont25;
  uint8_t n = static_cast<uint8_t>(std::strlen(text));
  for (int i = 0; i < n; ++i) {
    uint8_t g = CellOf(text[i], f);
    DrawSprite(sheet, x, y, f.w, f.h, (g % f.per_row) * f.w, (g / f.per_row) * f.h);
    x += f.w;
  }
}

void DrawInt24(Picture* sheet, int value, int x, int y) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%02i", value);
  DrawText24(sheet, buffer, x, y);
}
