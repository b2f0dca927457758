// Pictures: the screen and the sprite sheets, all held in the screen's own
// 16-bit format (5-6-5). A sheet is converted once, when it is loaded, with
// every pixel exactly as the library would convert it on a copy, and with
// the pixels of its own magenta (the colour key in the sheet's own format)
// noted, so that a keyed copy leaves them out.
#pragma once

#include <cstdint>

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;

struct Picture {
  int w = 0, h = 0;
  uint16_t* pixels = nullptr;  // w x h, row after row
  uint8_t* clear = nullptr;    // w x h: 1 where the sheet holds its colour key; null for the screen
  bool keyed = false;          // copies leave the key out; once on, it stays on
};

// The 320 x 240 screen every drawing goes to; the machine shows it once per
// pass.
extern Picture* screen;

// A picture of w x h from a fixed pool, its pixels made now (all 0, none
// clear): the game makes its pictures at start-up only. Null when the pool
// is full, the size is not positive or there is no memory.
Picture* NewPicture(int w, int h);
void FreePicture(Picture* picture);
int PictureWidth(const Picture* picture);
int PictureHeight(const Picture* picture);

// A 24-bit colour (0xRRGGBB) narrowed onto the 5-6-5 screen as the library
// converts it: each channel keeps its top bits.
inline uint16_t NarrowPixel(uint32_t rgb) {
  return static_cast<uint16_t>(((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F));
}

// A 5-6-5 pixel widened to 8 bits a channel as the library widens it for a
// screenshot: each channel v of n bits becomes v * 255 / (2^n - 1), rounded
// down (0 stays 0, the largest value becomes 255).
void WidenPixel(uint16_t pixel, uint8_t rgb[3]);
// The whole screen widened so: kScreenWidth * kScreenHeight R, G, B bytes,
// top row first (exported frames, the browser's screenshots).
void ScreenToRgb(uint8_t* rgb);
