#include "draw/blit.h"

#include <algorithm>
#include <cstring>

#include "draw/keyed_row.h"
#include "draw/row_versions.h"

namespace {

// A rectangle as the library's record holds it: the position in signed and
// the size in unsigned 16 bits, each keeping the low 16 bits of its value.
struct Rect {
  int x, y, w, h;
};
Rect MakeRect(int x, int y, int w, int h) {
  return Rect{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
}

// The length of the run of key flags equal to `flag` (0 or 1) at the start
// of flags[0..n), read a machine word at a time once the flags are aligned.
int RunOf(const uint8_t* flags, int n, uint8_t flag) {
  using Word = uintptr_t;
  const Word all = static_cast<Word>(flag) * (~Word{0} / 0xFF);  // the flag in every byte
  int i = 0;
  while (i < n && (reinterpret_cast<uintptr_t>(flags + i) % sizeof(Word)) != 0) {
    if (flags[i] != flag) return i;
    ++i;
  }
  for (; i + static_cast<int>(sizeof(Word)) <= n; i += sizeof(Word)) {
    Word word;
    std::memcpy(&word, __builtin_assume_aligned(flags + i, sizeof(Word)), sizeof word);
    if (word != all) break;
  }
  while (i < n && flags[i] == flag) ++i;
  return i;
}

constexpr int kShortRun = 8;
// Rows no wider than this (a glyph, a shot, a life icon) are copied by select
// on every machine: too few pixels for runs to pay.
constexpr int kNarrowRow = 16;

}  // namespace

KZ_ROW_VERSIONS void KeyedRowBySelect(const uint16_t* __restrict from, const uint8_t* __restrict clear,
                                      uint16_t* __restrict to, int w) {
  for (int i = 0; i < w; ++i) {
    const uint16_t was = to[i], pixel = from[i];  // both read: the loop has no branch
    to[i] = clear[i] ? was : pixel;
  }
}

void KeyedRowByRuns(const uint16_t* __restrict from, const uint8_t* __restrict clear, uint16_t* __restrict to, int w) {
  for (int i = 0; i < w;) {
    i += RunOf(clear + i, w - i, 1);
    const int n = RunOf(clear + i, w - i, 0);
    if (n > kShortRun) {
      std::memcpy(to + i, from + i, sizeof *to * static_cast<size_t>(n));
    } else {
      // A short run (a glyph's stroke, a sprite's edge) costs less copied
      // in place than through a call: a fixed loop, unrolled.
      for (int k = 0; k < kShortRun; ++k) {
        if (k < n) to[i + k] = from[i + k];
      }
    }
    i += n;
  }
}

namespace {

// A copy of the src rectangle of a picture to (x, y) on the screen, clipped
// step for step as the library clips a copy: the source rectangle to the
// picture, moving the destination along, then the destination to the screen.
void CopyToScreen(const Picture* picture, Rect src, int x, int y) {
  int srcx = src.x, w = src.w;
  if (srcx < 0) {
    w += srcx;
    x -= srcx;
    srcx = 0;
  }
  if (picture->w - srcx < w) w = picture->w - srcx;
  int srcy = src.y, h = src.h;
  if (srcy < 0) {
    h += srcy;
    y -= srcy;
    srcy = 0;
  }
  if (picture->h - srcy < h) h = picture->h - srcy;

  int d = -x;
  if (d > 0) {
    w -= d;
    x += d;
    srcx += d;
  }
  d = x + w - kScreenWidth;
  if (d > 0) w -= d;
  d = -y;
  if (d > 0) {
    h -= d;
    y += d;
    srcy += d;
  }
  d = y + h - kScreenHeight;
  if (d > 0) h -= d;
  if (w <= 0 || h <= 0) return;

  const size_t from_start = static_cast<size_t>(srcy) * picture->w + srcx;
  const uint16_t* from = picture->pixels + from_start;
  const uint8_t* clear = picture->clear ? picture->clear + from_start : nullptr;
  uint16_t* to = screen->pixels + static_cast<size_t>(y) * kScreenWidth + x;
  const bool keyed = picture->keyed && clear;
  for (int row = 0; row < h; ++row, from += picture->w, to += kScreenWidth) {
    if (keyed) {
      if (kKeyedRowsByRuns && w > kNarrowRow) {
        KeyedRowByRuns(from, clear, to, w);
      } else {
        KeyedRowBySelect(from, clear, to, w);
      }
      clear += picture->w;
    } else {
      std::memmove(to, from, sizeof *to * static_cast<size_t>(w));
    }
  }
}

}  // namespace

void DrawSprite(Picture* sheet, int x, int y, int w, int h, int sx, int sy) {
  // The key is set on the sheet before every copy, and stays on.
  sheet->keyed = true;
  Rect dst = MakeRect(x, y, 0, 0);
  CopyToScreen(sheet, MakeRect(sx, sy, w, h), dst.x, dst.y);
}

void DrawBg(Picture* picture, int x, int y, int keyed) {
  if (keyed != 0) picture->keyed = true;
  Rect dst = MakeRect(x, y, 0, 0);
  CopyToScreen(picture, MakeRect(0, 0, 480, 272), dst.x, dst.y);
}

void ClearScreen(uint32_t colour) {
  const uint16_t pixel = static_cast<uint16_t>(colour);
  // Without a vector unit the loop stores a pixel at a time, the C library's
  // memset many; a colour of one byte twice (black, white) is a memset there.
  if (!kVectorUnit && (pixel & 0xFF) == (pixel >> 8)) {
    std::memset(screen->pixels, pixel & 0xFF, sizeof *screen->pixels * kScreenWidth * kScreenHeight);
  } else {
    std::fill_n(screen->pixels, kScreenWidth * kScreenHeight, pixel);
  }
}

void putpixel(Picture* surface, int x, int y, uint32_t pixel) {
  surface->pixels[static_cast<size_t>(y) * surface->w + x] = static_cast<uint16_t>(pixel);
}

uint32_t ScreenRGB(uint8_t r, uint8_t g, uint8_t b) {
  return (static_cast<uint32_t>(r >> 3) << 11) | (static_cast<uint32_t>(g >> 2) << 5) | (b >> 3);
}
