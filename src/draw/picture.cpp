/*
 * Hands out pictures from a fixed table whose slots are free while their pixels are null; freeing
 * resets a slot for reuse. The screen lives outside the table, in static storage.
 */
#include "draw/picture.h"

#include <new>

namespace {

uint16_t g_screen_pixels[kScreenWidth * kScreenHeight];
Picture g_screen{kScreenWidth, kScreenHeight, g_screen_pixels, nullptr, false};

// The game loads seven pictures once; tests make a handful of their own.
constexpr int kMaxPictures = 64;
Picture g_pictures[kMaxPictures];

}  // namespace

Picture* screen = &g_screen;

Picture* NewPicture(int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  for (Picture& p : g_pictures) {
    if (p.pixels) continue;
    // Widened before multiplying, so a large size does not overflow int.
    const long long n = static_cast<long long>(w) * h;
    uint16_t* pixels = new (std::nothrow) uint16_t[n]();
    uint8_t* clear = new (std::nothrow) uint8_t[n]();
    // Deleting null does nothing, so whichever array was made is released and the slot stays free.
    if (!pixels || !clear) {
      delete[] pixels;
      delete[] clear;
      return nullptr;
    }
    p = Picture{w, h, pixels, clear, false};
    return &p;
  }
  return nullptr;
}

void FreePicture(Picture* picture) {
  // The screen's pixels are a static array and must not reach delete[].
  if (!picture || picture == screen || !picture->pixels) return;
  delete[] picture->pixels;
  delete[] picture->clear;
  *picture = Picture{};
}

int PictureWidth(const Picture* picture) { return picture->w; }
int PictureHeight(const Picture* picture) { return picture->h; }

void WidenPixel(uint16_t pixel, uint8_t rgb[3]) {
  // 0x8410 splits into 16, 32, 16 and widens to 131, 129, 131.
  const unsigned r = pixel >> 11, g = (pixel >> 5) & 0x3f, b = pixel & 0x1f;
  rgb[0] = static_cast<uint8_t>(r * 255 / 31);
  rgb[1] = static_cast<uint8_t>(g * 255 / 63);
  rgb[2] = static_cast<uint8_t>(b * 255 / 31);
}

void ScreenToRgb(uint8_t* rgb) {
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i, rgb += 3) WidenPixel(screen->pixels[i], rgb);
}
