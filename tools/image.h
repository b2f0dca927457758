// Simple RGB image with a colour-key transparency convention.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "state/error.h"

namespace kz {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  constexpr Rgb() = default;
  constexpr Rgb(uint8_t r_, uint8_t g_, uint8_t b_) : r(r_), g(g_), b(b_) {}
  static constexpr Rgb hex(uint32_t v) { return Rgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)); }
  constexpr bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  constexpr bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// The one and only transparent colour.
constexpr Rgb kKey(255, 0, 255);

class Image {
 public:
  Image() = default;
  Image(int w, int h, Rgb fill = kKey);

  int width() const { return w_; }
  int height() const { return h_; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }

  Rgb get(int x, int y) const { return px_[size_t(y) * w_ + x]; }
  void set(int x, int y, Rgb c) {
    if (inside(x, y)) px_[size_t(y) * w_ + x] = c;
  }
  bool opaque(int x, int y) const { return inside(x, y) && get(x, y) != kKey; }

  void fill(Rgb c);
  void fill_rect(int x, int y, int w, int h, Rgb c);
  // Copies src onto this image at (dx, dy); key-coloured source pixels are skipped.
  void blit(const Image& src, int dx, int dy);
  // Copies a rectangle of src, optionally with the key.
  void blit_rect(const Image& src, int sx, int sy, int w, int h, int dx, int dy, bool keyed = true);
  Image crop(int x, int y, int w, int h) const;
  Image scaled(int factor) const;
  Image flipped_h() const;
  // Draws a 1-pixel outline of colour c around every opaque pixel (8-neighbourhood).
  void outline(Rgb c, bool diagonals = true);
  // Draws a drop shadow (offset dx, dy) behind opaque pixels.
  void shadow(Rgb c, int dx, int dy);

  const std::vector<Rgb>& pixels() const { return px_; }

 private:
  int w_ = 0, h_ = 0;
  std::vector<Rgb> px_;
};

// 24-bit uncompressed bottom-up BMP.
std::vector<uint8_t> encode_bmp(const Image& img);
bool write_bmp(const std::string& path, const Image& img);
// 16-bit bottom-up BMP in the game screen's own 5-6-5 format (BI_BITFIELDS):
// each channel keeps its top bits, as a copy onto that screen would keep
// them, so the game draws the same pixels without converting any.
std::vector<uint8_t> encode_bmp565(const Image& img);
// A colour as the 5-6-5 screen holds it.
uint16_t to_565(Rgb c);
// Reads a 24-bit BI_RGB BMP or a 16-bit 5-6-5 BI_BITFIELDS one (either row
// order; 5-6-5 channels widened by repeating their top bits, so the key
// stays the key). Returns false on any format problem.
bool read_bmp(const std::string& path, Image& out, Error* error = nullptr);
bool decode_bmp(const std::vector<uint8_t>& data, Image& out, Error* error = nullptr);

bool write_file(const std::string& path, const std::vector<uint8_t>& data);
bool read_file(const std::string& path, std::vector<uint8_t>& data);

}  // namespace kz
