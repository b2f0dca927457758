/*
 * Holds pixels row by row and treats one key colour as transparent, with drawing operations built
 * on bounds-checked writes. Copies, crops and shapes go through set, which drops pixels outside
 * the image, while get does no check and relies on its caller. The encoders turn an image into BMP
 * bytes in memory, and decode_bmp turns such bytes back. The file functions only move bytes to and
 * from disk, so write_bmp and read_bmp are thin pairings of the two halves.
 */
#include "image.h"

#include <cstdio>
#include <filesystem>

namespace kz {

// The cast makes the pixel count a size_t product, as the index in get and set is.
Image::Image(int w, int h, Rgb fill) : w_(w), h_(h), px_(size_t(w) * h, fill) {}

void Image::fill(Rgb c) {
  for (auto& p : px_) p = c;
}

void Image::fill_rect(int x, int y, int w, int h, Rgb c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) set(i, j, c);
}

void Image::blit(const Image& src, int dx, int dy) { blit_rect(src, 0, 0, src.width(), src.height(), dx, dy, true); }

// Clips on both sides: source pixels outside src are skipped here, and set drops those landing
// outside this image. Callers may therefore pass negative or oversized rectangles.
void Image::blit_rect(const Image& src, int sx, int sy, int w, int h, int dx, int dy, bool keyed) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      // Must come before get, which indexes without a check.
      if (!src.inside(sx + i, sy + j)) continue;
      Rgb c = src.get(sx + i, sy + j);
      if (keyed && c == kKey) continue;
      set(dx + i, dy + j, c);
    }
}

// The result has the size asked for even where the rectangle leaves the image. Those parts keep
// the key colour that out starts with, so a crop at x = -1 has a transparent first column.
Image Image::crop(int x, int y, int w, int h) const {
  Image out(w, h);
  out.blit_rect(*this, x, y, w, h, 0, 0, false);
  return out;
}

Image Image::scaled(int f) const {
  Image out(w_ * f, h_ * f);
  // Integer division repeats each source pixel in an f by f block: with f = 3, output columns 0 to
  // 2 read source column 0.
  for (int y = 0; y < out.h_; ++y)
    for (int x = 0; x < out.w_; ++x) out.set(x, y, get(x / f, y / f));
  return out;
}

Image Image::flipped_h() const {
  Image out(w_, h_);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) out.set(w_ - 1 - x, y, get(x, y));
  return out;
}

void Image::outline(Rgb c, bool diagonals) {
  // Neighbours are tested on a copy, since freshly drawn outline pixels would otherwise count as
  // opaque and the outline would spread across the image.
  Image src = *this;
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      if (src.opaque(x, y)) continue;
      bool near = false;
      for (int j = -1; j <= 1 && !near; ++j)
        for (int i = -1; i <= 1 && !near; ++i) {
          // With both offsets nonzero the neighbour is a corner, so this leaves only the four
          // sides.
          if (!diagonals && i != 0 && j != 0) continue;
          if (src.opaque(x + i, y + j)) near = true;
        }
      // The image does not grow, so art touching an edge gets no outline beyond it.
      if (near) set(x, y, c);
    }
}

void Image::shadow(Rgb c, int dx, int dy) {
  // Reading from the copy keeps the shadow from casting a shadow of its own.
  Image src = *this;
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x)
      if (!src.opaque(x, y) && src.opaque(x - dx, y - dy)) set(x, y, c);
}

// Low byte first, as BMP requires, whatever the byte order of the host. put32 builds on it, so 54
// is written as 54, 0, 0, 0.
static void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
static void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xffff);
  put16(v, x >> 16);
}
// Neither reader checks bounds; decode_bmp tests the size before calling them.
static uint32_t get16(const std::vector<uint8_t>& v, size_t o) { return v[o] | (v[o + 1] << 8); }
static uint32_t get32(const std::vector<uint8_t>& v, size_t o) { return get16(v, o) | (get16(v, o + 2) << 16); }

std::vector<uint8_t> encode_bmp(const Image& img) {
  // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes, and (15 + 3) & ~3 gives 16,
  // so one zero byte follows.
  const uint32_t stride = (uint32_t(img.width()) * 3 + 3) & ~3u;
  const uint32_t data_size = stride * uint32_t(img.height());
  std::vector<uint8_t> v;
  v.reserve(54 + data_size);
  v.push_back('B');
  v.push_back('M');
  put32(v, 54 + data_size);  // file size
  put32(v, 0);               // reserved
  put32(v, 54);              // pixel data offset
  put32(v, 40);              // BITMAPINFOHEADER
  put32(v, uint32_t(img.width()));
  put32(v, uint32_t(img.height()));  // positive: bottom-up
  put16(v, 1);                       // planes
  put16(v, 24);                      // bits per pixel
  put32(v, 0);                       // BI_RGB
  put32(v, data_size);
  put32(v, 2835);  // 72 dpi
  put32(v, 2835);
  put32(v, 0);
  put32(v, 0);
  for (int y = img.height() - 1; y >= 0; --y) {
    for (int x = 0; x < img.width(); ++x) {
      Rgb c = img.get(x, y);
      v.push_back(c.b);
      v.push_back(c.g);
      v.push_back(c.r);
    }
    for (uint32_t p = uint32_t(img.width()) * 3; p < stride; ++p) v.push_back(0);
  }
  return v;
}

// Drops the low 3, 2 and 3 bits of the channels. The key (255, 0, 255) becomes 31, 0, 31, or
// 0xF81F.
uint16_t to_565(Rgb c) { return uint16_t(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)); }

std::vector<uint8_t> encode_bmp565(const Image& img) {
  const uint32_t stride = (uint32_t(img.width()) * 2 + 3) & ~3u;
  const uint32_t data_size = stride * uint32_t(img.height());
  const uint32_t offset = 54 + 12;  // the header and the three channel masks
  std::vector<uint8_t> v;
  v.reserve(offset + data_size);
  v.push_back('B');
  v.push_back('M');
  put32(v, offset + data_size);  // file size
  put32(v, 0);                   // reserved
  put32(v, offset);              // pixel data offset
  put32(v, 40);                  // BITMAPINFOHEADER
  put32(v, uint32_t(img.width()));
  put32(v, uint32_t(img.height()));  // positive: bottom-up
  put16(v, 1);                       // planes
  put16(v, 16);                      // bits per pixel
  put32(v, 3);                       // BI_BITFIELDS
  put32(v, data_size);
  put32(v, 2835);  // 72 dpi
  put32(v, 2835);
  put32(v, 0);
  put32(v, 0);
  put32(v, 0xF800);  // red, green and blue masks
  put32(v, 0x07E0);
  put32(v, 0x001F);
  for (int y = img.height() - 1; y >= 0; --y) {
    for (int x = 0; x < img.width(); ++x) put16(v, to_565(img.get(x, y)));
    for (uint32_t p = uint32_t(img.width()) * 2; p < stride; ++p) v.push_back(0);
  }
  return v;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& data) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) {
    // Taking an error code keeps create_directories from throwing. The code is not examined
    // because a missing directory makes fopen fail below.
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose stands first so that it runs even after a short write. It also flushes buffered data,
  // so its result can reveal a failed write.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

bool read_file(const std::string& path, std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  data.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  return true;
}

bool write_bmp(const std::string& path, const Image& img) { return write_file(path, encode_bmp(img)); }

// All checks come before out is assigned, so a rejected file leaves the caller's image as it was.
bool decode_bmp(const std::vector<uint8_t>& v, Image& out, Error* error) {
  auto fail = [&](const char* msg) { return Fail(error, "%s", msg); };
  if (v.size() < 54 || v[0] != 'B' || v[1] != 'M') return fail("not a BMP file");
  uint32_t offset = get32(v, 10);
  uint32_t header = get32(v, 14);
  if (header < 40) return fail("unsupported BMP header");
  int32_t w = int32_t(get32(v, 18));
  int32_t h = int32_t(get32(v, 22));
  const uint32_t bits = get16(v, 28), compression = get32(v, 30);
  if (bits == 24) {
    if (compression != 0) return fail("compressed BMP");
  } else if (bits == 16) {
    // The masks end at byte 66, so the size test must precede the reads.
    if (compression != 3 || v.size() < 66 || get32(v, 54) != 0xF800 || get32(v, 58) != 0x07E0 || get32(v, 62) != 0x001F)
      return fail("16-bit BMP not in 5-6-5 format");
  } else {
    return fail("not 24 or 16 bits per pixel");
  }
  // The sign of the height gives the row order and must be noted before it is removed.
  bool bottom_up = h > 0;
  if (h < 0) h = -h;
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return fail("bad BMP size");
  const size_t bytes = bits / 8;
  size_t stride = (size_t(w) * bytes + 3) & ~size_t(3);
  if (offset + stride * size_t(h) > v.size()) return fail("truncated BMP");
  out = Image(w, h);
  // Fills the low bits with the top ones, so that full scale stays full: 5-bit 31 gives 248 | 7 =
  // 255, and 20 gives 160 | 5 = 165.
  auto widen = [](uint32_t c, int width) { return uint8_t((c << (8 - width)) | (c >> (2 * width - 8))); };
  for (int row = 0; row < h; ++row) {
    int y = bottom_up ? h - 1 - row : row;
    const uint8_t* p = v.data() + offset + stride * size_t(row);
    for (int x = 0; x < w; ++x) {
      if (bits == 24) {
        out.set(x, y, Rgb(p[3 * x + 2], p[3 * x + 1], p[3 * x]));
      } else {
        uint32_t c = p[2 * x] | (p[2 * x + 1] << 8);
        out.set(x, y, Rgb(widen(c >> 11, 5), widen((c >> 5) & 63, 6), widen(c & 31, 5)));
      }
    }
  }
  return true;
}

bool read_bmp(const std::string& path, Image& out, Error* error) {
  std::vector<uint8_t> v;
  if (!read_file(path, v)) return Fail(error, "cannot open %s", path.c_str());
  return decode_bmp(v, out, error);
}

}  // namespace kz
