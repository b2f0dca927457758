/*
 * Reads a whole BMP into memory and turns it into 8-bit RGB pixels, top row first. Header fields
 * are gathered lowest byte first, and one set of colour masks then serves all three depths. The
 * image is written only after the format and size tests, so a refused file leaves the caller's
 * image as it was.
 */
#include "support/bmp.h"

#include <fstream>
#include <iterator>

namespace {
uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}
uint16_t U16(const std::vector<uint8_t>& d, size_t at) { return static_cast<uint16_t>(d[at] | (d[at + 1] << 8)); }

int Shift(uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}
// Scales a channel to 0 ... 255 by its own maximum: with mask 0x7C00 the shift is 10 and the
// maximum 31, so 16 gives 16 * 255 / 31 = 131 and 31 gives 255.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  uint32_t v = (pixel & mask) >> Shift(mask);
  uint32_t max = mask >> Shift(mask);
  return static_cast<uint8_t>(v * 255 / max);
}
}  // namespace

bool LoadBmp(const std::string& path, Image* image) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
  uint32_t offset = U32(d, 10);
  uint32_t header = U32(d, 14);
  int32_t w = static_cast<int32_t>(U32(d, 18));
  int32_t h = static_cast<int32_t>(U32(d, 22));
  int bpp = U16(d, 28);
  uint32_t compression = U32(d, 30);
  bool top_down = h < 0;
  if (top_down) h = -h;
  uint32_t rmask = 0, gmask = 0, bmask = 0;
  if (compression == 3) {
    rmask = U32(d, 54);
    gmask = U32(d, 58);
    bmask = U32(d, 62);
    (void)header;
  } else if (compression == 0) {
    if (bpp == 16) {
      rmask = 0x7C00;
      gmask = 0x03E0;
      bmask = 0x001F;
    } else {
      rmask = 0xFF0000;
      gmask = 0x00FF00;
      bmask = 0x0000FF;
    }
  } else {
    return false;
  }
  if (bpp != 16 && bpp != 24 && bpp != 32) return false;
  // Rows are padded to whole 4-byte units: 3 pixels of 24 bits take 9 bytes but a stride of 12.
  size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  if (offset + stride * h > d.size()) return false;
  image->width = w;
  image->height = h;
  image->pixels.assign(static_cast<size_t>(w) * h, Rgb{0, 0, 0});
  for (int y = 0; y < h; ++y) {
    // A positive height means the bottom row is stored first, so y is mirrored.
    size_t row = offset + stride * (top_down ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      size_t at = row + static_cast<size_t>(x) * (bpp / 8);
      // 24-bit pixels are gathered by hand, since U32 would read a byte beyond the pixel.
      uint32_t p = bpp == 16 ? U16(d, at) : bpp == 24 ? (d[at] | (d[at + 1] << 8) | (d[at + 2] << 16)) : U32(d, at);
      image->pixels[static_cast<size_t>(y) * w + x] = Rgb{Channel(p, rmask), Channel(p, gmask), Channel(p, bmask)};
    }
  }
  return true;
}
