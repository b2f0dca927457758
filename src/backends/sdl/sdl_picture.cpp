#include <cstring>

#include "backends/sdl/sdl_backend.h"
#include "draw/row_versions.h"

namespace {

// The screen's own format, in which the game's sheets come: nothing to
// convert.
bool IsScreen565(const SDL_PixelFormat* f) {
  return f->BytesPerPixel == 2 && f->Rmask == 0xF800 && f->Gmask == 0x07E0 && f->Bmask == 0x001F && f->Amask == 0 &&
         !f->palette;
}

// The pixel format of a 24-bit BMP file.
bool IsBmp24(const SDL_PixelFormat* f) {
  return f->BytesPerPixel == 3 && f->Rmask == 0xFF0000 && f->Gmask == 0x00FF00 && f->Bmask == 0x0000FF &&
         f->Amask == 0 && !f->palette;
}

// A 24-bit sheet, read as the library reads it on a little-endian machine
// (lowest byte first), converted as the library converts it onto the 5-6-5
// screen (each channel keeps its top bits), the key compared in the sheet's
// own format.
KZ_ROW_VERSIONS void Row24(const Uint8* __restrict from, uint16_t* __restrict to, uint8_t* __restrict clear, int w,
                           Uint32 key) {
  for (int x = 0; x < w; ++x) {
    const Uint32 v = static_cast<Uint32>(from[3 * x]) | (static_cast<Uint32>(from[3 * x + 1]) << 8) |
                     (static_cast<Uint32>(from[3 * x + 2]) << 16);
    to[x] = NarrowPixel(v);
    clear[x] = v == key;
  }
}

// A 5-6-5 sheet as it is, the key compared in its own format.
KZ_ROW_VERSIONS void Row565(const Uint8* __restrict from, uint16_t* __restrict to, uint8_t* __restrict clear, int w,
                            uint16_t key) {
  for (int x = 0; x < w; ++x) {
    uint16_t v;
    std::memcpy(&v, from + 2 * x, sizeof v);
    to[x] = v;
    clear[x] = v == key;
  }
}

void From565(const SDL_Surface* s, Picture* p) {
  const uint16_t key = static_cast<uint16_t>(SDL_MapRGB(s->format, 255, 0, 255));
  for (int y = 0; y < s->h; ++y) {
    const size_t row = static_cast<size_t>(y) * p->w;
    Row565(static_cast<const Uint8*>(s->pixels) + y * s->pitch, p->pixels + row, p->clear + row, s->w, key);
  }
}

void From24(const SDL_Surface* s, Picture* p) {
  const Uint32 key = SDL_MapRGB(s->format, 255, 0, 255);
  for (int y = 0; y < s->h; ++y) {
    const size_t row = static_cast<size_t>(y) * p->w;
    Row24(static_cast<const Uint8*>(s->pixels) + y * s->pitch, p->pixels + row, p->clear + row, s->w, key);
  }
}

SDL_Surface* Screen565(int w, int h) {
  return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
}

uint16_t At(const SDL_Surface* s, int x, int y) {
  return *reinterpret_cast<const uint16_t*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 2);
}

// Any other format: the library itself converts the sheet, once without the
// key and twice with it, over a black and over a white background; a pixel
// the keyed copies leave out shows the background through.
bool FromLibrary(SDL_Surface* s, Picture* p, Error* error) {
  SDL_Surface* plain = Screen565(s->w, s->h);
  SDL_Surface* over_black = Screen565(s->w, s->h);
  SDL_Surface* over_white = Screen565(s->w, s->h);
  bool ok = plain && over_black && over_white;
  const Uint32 key_flags = s->flags & (SDL_SRCCOLORKEY | SDL_RLEACCEL);
  const Uint32 key = s->format->colorkey;
  if (ok) {
    SDL_FillRect(plain, nullptr, 0);
    SDL_FillRect(over_black, nullptr, 0);
    SDL_FillRect(over_white, nullptr, 0xFFFF);
    SDL_SetColorKey(s, 0, 0);
    SDL_BlitSurface(s, nullptr, plain, nullptr);
    SDL_SetColorKey(s, SDL_SRCCOLORKEY | SDL_RLEACCEL, SDL_MapRGB(s->format, 255, 0, 255));
    SDL_BlitSurface(s, nullptr, over_black, nullptr);
    SDL_BlitSurface(s, nullptr, over_white, nullptr);
    for (int y = 0; y < s->h && ok; ++y) {
      for (int x = 0; x < s->w; ++x) {
        const uint16_t black = At(over_black, x, y), white = At(over_white, x, y);
        const size_t i = static_cast<size_t>(y) * p->w + x;
        if (black == white) {
          p->pixels[i] = black;
        } else if (black == 0x0000 && white == 0xFFFF) {
          p->pixels[i] = At(plain, x, y);
          p->clear[i] = 1;
        } else {
          Fail(error, "pixel %d,%d is partly transparent, which the game cannot draw", x, y);
          ok = false;
          break;
        }
      }
    }
    SDL_SetColorKey(s, key_flags, key);  // the surface as it was
  } else {
    Fail(error, "%s", SDL_GetError());
  }
  SDL_FreeSurface(plain);
  SDL_FreeSurface(over_black);
  SDL_FreeSurface(over_white);
  return ok;
}

}  // namespace

Picture* PictureFromSurface(SDL_Surface* surface, Error* error) {
  Picture* p = NewPicture(surface->w, surface->h);
  if (!p) {
    Fail(error, "no room for a picture of %d x %d", surface->w, surface->h);
    return nullptr;
  }
  const bool plain = surface->pixels && !SDL_MUSTLOCK(surface);
  if (plain && IsScreen565(surface->format)) {
    From565(surface, p);
  } else if (plain && SDL_BYTEORDER == SDL_LIL_ENDIAN && IsBmp24(surface->format)) {
    From24(surface, p);
  } else if (!FromLibrary(surface, p, error)) {
    FreePicture(p);
    return nullptr;
  }
  return p;
}
