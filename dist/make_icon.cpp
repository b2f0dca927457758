// Makes the menu icon from the game's own sprite sheet: the ship (the first
// frame of its strip), magenta made clear, enlarged by whole steps so that
// its pixels stay square.
//   make_icon SPRITES.bmp SIZE OUT.png     SIZE a multiple of 32
#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "draw/png.h"

namespace {

constexpr int kShipX = 0, kShipY = 128, kShipSize = 32;

int Fail(const char* what, const char* detail) {
  std::fprintf(stderr, "make_icon: %s: %s\n", what, detail);
  return 1;
}

// A pixel of the sheet as the library stores it.
Uint32 SheetPixel(const SDL_Surface* s, int x, int y) {
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
  switch (s->format->BytesPerPixel) {
    case 1: return p[0];
    case 2: return *reinterpret_cast<const Uint16*>(p);
    case 3: return p[0] | (p[1] << 8) | (p[2] << 16);
    case 4: return *reinterpret_cast<const Uint32*>(p);
    default: return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage", "make_icon SPRITES.bmp SIZE OUT.png");
  int size = std::atoi(argv[2]);
  if (size < kShipSize || size % kShipSize != 0) return Fail(argv[2], "the size must be a multiple of 32");
  SDL_Surface* sheet = SDL_LoadBMP(argv[1]);
  if (!sheet) return Fail(argv[1], SDL_GetError());
  if (sheet->w < kShipX + kShipSize || sheet->h < kShipY + kShipSize) {
    SDL_FreeSurface(sheet);
    return Fail(argv[1], "too small to hold the ship");
  }
  int scale = size / kShipSize;
  std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      uint8_t r, g, b;
      SDL_GetRGB(SheetPixel(sheet, kShipX + x / scale, kShipY + y / scale), sheet->format, &r, &g, &b);
      bool clear = r == 255 && g == 0 && b == 255;
      uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
      p[0] = clear ? 0 : r;
      p[1] = clear ? 0 : g;
      p[2] = clear ? 0 : b;
      p[3] = clear ? 0 : 255;
    }
  }
  SDL_FreeSurface(sheet);
  std::FILE* out = std::fopen(argv[3], "wb");
  if (!out) return Fail(argv[3], std::strerror(errno));
  Error error;
  bool ok = WritePng(out, size, size, true, pixels.data(), &error);
  if (std::fclose(out) != 0 && ok) return Fail(argv[3], std::strerror(errno));
  return ok ? 0 : Fail(argv[3], error.text);
}
