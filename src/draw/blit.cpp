#include "draw/blit.h"

#include "draw/sdl_handles.h"

namespace {

// The sheets are in the screen's own 16-bit format, so the library's copy
// converts nothing (with the colour key, it copies runs of opaque pixels).
void CopyToScreen(SDL_Surface* sheet, SDL_Rect* src, SDL_Rect* dst) { SDL_UpperBlit(sheet, src, screen->surface, dst); }

// The magenta key mapped on the sheet's own format, requested with
// run-length acceleration before every copy.
void KeyMagenta(SDL_Surface* sheet) {
  Uint32 key = SDL_MapRGB(sheet->format, 255, 0, 255);
  SDL_SetColorKey(sheet, SDL_SRCCOLORKEY | SDL_RLEACCEL, key);
}

// Rectangles keep the low 16 bits of each value, as the library's record does.
SDL_Rect MakeRect(int x, int y, int w, int h) {
  SDL_Rect r;
  r.x = static_cast<Sint16>(x);
  r.y = static_cast<Sint16>(y);
  r.w = static_cast<Uint16>(w);
  r.h = static_cast<Uint16>(h);
  return r;
}

}  // namespace

void DrawSprite(Picture* sheet, int x, int y, int w, int h, int sx, int sy) {
  KeyMagenta(sheet->surface);
  SDL_Rect src = MakeRect(sx, sy, w, h);
  SDL_Rect dst = MakeRect(x, y, 0, 0);
  CopyToScreen(sheet->surface, &src, &dst);
}

void DrawBg(Picture* picture, int x, int y, int keyed) {
  SDL_Rect src = MakeRect(0, 0, 480, 272);
  if (keyed != 0) KeyMagenta(picture->surface);
  SDL_Rect dst = MakeRect(x, y, 0, 0);
  CopyToScreen(picture->surface, &src, &dst);
}

void ClearScreen(uint32_t colour) { SDL_FillRect(screen->surface, nullptr, colour); }

void putpixel(Picture* surface, int x, int y, uint32_t pixel) {
  SDL_Surface* s = surface->surface;
  int bpp = s->format->BytesPerPixel;
  Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * bpp;
  switch (bpp) {
    case 1: *p = static_cast<Uint8>(pixel); break;
    case 2: *reinterpret_cast<Uint16*>(p) = static_cast<Uint16>(pixel); break;
    case 3:
      p[0] = pixel & 0xff;
      p[1] = (pixel >> 8) & 0xff;
      p[2] = (pixel >> 16) & 0xff;
      break;
    case 4: *reinterpret_cast<Uint32*>(p) = pixel; break;
    default: break;
  }
}

uint32_t ScreenRGB(uint8_t r, uint8_t g, uint8_t b) { return SDL_MapRGB(screen->surface->format, r, g, b); }
