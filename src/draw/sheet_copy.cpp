#include "draw/sheet_copy.h"

namespace {

bool IsBmp24(const SDL_PixelFormat* f) {
  return f->BytesPerPixel == 3 && f->Rmask == 0xFF0000 && f->Gmask == 0x00FF00 && f->Bmask == 0x0000FF &&
         f->Amask == 0 && !f->palette;
}

bool Is565(const SDL_PixelFormat* f) {
  return f->BytesPerPixel == 2 && f->Rmask == 0xF800 && f->Gmask == 0x07E0 && f->Bmask == 0x001F && !f->palette;
}

// A surface whose pixels can be read and written as they are.
bool Plain(const SDL_Surface* s) {
  return s->pixels && s->offset == 0 && !(s->flags & (SDL_HWSURFACE | SDL_ASYNCBLIT));
}

// A 24-bit pixel as the library reads it (lowest byte first) and its
// conversion: each channel keeps its top bits.
inline Uint32 Pixel24(const Uint8* p) {
  return static_cast<Uint32>(p[0]) | (static_cast<Uint32>(p[1]) << 8) | (static_cast<Uint32>(p[2]) << 16);
}
inline Uint16 To565(Uint32 v) {
  return static_cast<Uint16>(((v >> 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 3) & 0x001F));
}

// One row. The loops are written so that the compiler can vectorise them;
// on x86-64 a second version for AVX2 is made as well and chosen when the
// processor has it (the same arithmetic, eight or sixteen pixels at a time).
// A keyed pixel is written back with the value it had.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define KZ_ROW_VERSIONS __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef KZ_ROW_VERSIONS
#define KZ_ROW_VERSIONS
#endif

KZ_ROW_VERSIONS void KeyedRow(const Uint8* __restrict from, Uint16* __restrict to, int w, Uint32 key) {
  for (int i = 0; i < w; ++i) {
    Uint32 v = Pixel24(from + 3 * i);
    Uint16 c = To565(v);
    to[i] = v != key ? c : to[i];
  }
}

KZ_ROW_VERSIONS void PlainRow(const Uint8* __restrict from, Uint16* __restrict to, int w) {
  for (int i = 0; i < w; ++i) to[i] = To565(Pixel24(from + 3 * i));
}

}  // namespace

bool CopySheet24To16(SDL_Surface* src, const SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
  // The pixel reads below take the lowest byte first, as the library does
  // on a little-endian machine.
  if (SDL_BYTEORDER != SDL_LIL_ENDIAN) return false;
  if (!src || !dst || !srcrect || !dstrect) return false;
  if (!IsBmp24(src->format) || !Is565(dst->format) || !Plain(src) || !Plain(dst)) return false;
  if (src->flags & (SDL_SRCALPHA | SDL_RLEACCEL)) return false;

  // Clipping, step for step as the library does it: the source rectangle to
  // the source picture, moving the destination along, then the destination
  // to the clip rectangle of the target.
  int srcx = srcrect->x, w = srcrect->w;
  int dstx = dstrect->x, dsty = dstrect->y;
  if (srcx < 0) {
    w += srcx;
    dstx -= srcx;
    srcx = 0;
  }
  if (src->w - srcx < w) w = src->w - srcx;
  int srcy = srcrect->y, h = srcrect->h;
  if (srcy < 0) {
    h += srcy;
    dsty -= srcy;
    srcy = 0;
  }
  if (src->h - srcy < h) h = src->h - srcy;

  const SDL_Rect& clip = dst->clip_rect;
  int d = clip.x - dstx;
  if (d > 0) {
    w -= d;
    dstx += d;
    srcx += d;
  }
  d = dstx + w - clip.x - clip.w;
  if (d > 0) w -= d;
  d = clip.y - dsty;
  if (d > 0) {
    h -= d;
    dsty += d;
    srcy += d;
  }
  d = dsty + h - clip.y - clip.h;
  if (d > 0) h -= d;

  dstrect->x = static_cast<Sint16>(dstx);
  dstrect->y = static_cast<Sint16>(dsty);
  if (w <= 0 || h <= 0) {
    dstrect->w = dstrect->h = 0;
    return true;
  }
  dstrect->w = static_cast<Uint16>(w);
  dstrect->h = static_cast<Uint16>(h);

  const Uint8* from = static_cast<const Uint8*>(src->pixels) + srcy * src->pitch + srcx * 3;
  Uint8* to = static_cast<Uint8*>(dst->pixels) + dsty * dst->pitch + dstx * 2;
  const bool keyed = (src->flags & SDL_SRCCOLORKEY) != 0;
  const Uint32 key = src->format->colorkey;
  for (int row = 0; row < h; ++row, from += src->pitch, to += dst->pitch) {
    Uint16* q = reinterpret_cast<Uint16*>(to);
    if (keyed) {
      KeyedRow(from, q, w, key);
    } else {
      PlainRow(from, q, w);
    }
  }
  return true;
}
