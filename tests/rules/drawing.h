// Helpers for the tests that draw: the 320 x 240 screen and small pictures
// made on the spot. The game's own pictures come from the memory machine
// (support/memory_backend.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "draw/blit.h"
#include "draw/picture.h"

// A pixel of a picture.
inline uint32_t ReadPixel(const Picture* p, int x, int y) { return p->pixels[y * p->w + x]; }

// A picture made for one test and freed at its end.
class TestPicture {
 public:
  TestPicture(int w, int h) : p_(NewPicture(w, h)) {}
  ~TestPicture() { FreePicture(p_); }
  TestPicture(const TestPicture&) = delete;
  TestPicture& operator=(const TestPicture&) = delete;
  Picture* get() const { return p_; }
  operator Picture*() const { return p_; }

 private:
  Picture* p_;
};

inline void FillRect(Picture* p, int x, int y, int w, int h, uint32_t pixel) {
  for (int j = y; j < y + h; ++j) {
    for (int i = x; i < x + w; ++i) putpixel(p, i, j, pixel);
  }
}

inline void Fill(Picture* p, uint32_t pixel) { FillRect(p, 0, 0, PictureWidth(p), PictureHeight(p), pixel); }

// A 16-bit pixel value naming a cell (col, row) of a grid: never magenta,
// never the screen backgrounds the tests use.
inline uint32_t CellPixel(int col, int row) {
  return (static_cast<uint32_t>(col & 31) << 11) | (static_cast<uint32_t>(row & 63) << 5) | 1u;
}
struct CellPos {
  int col, row;
  bool operator==(const CellPos& o) const { return col == o.col && row == o.row; }
};
inline std::ostream& operator<<(std::ostream& os, const CellPos& c) {
  return os << "cell(" << c.col << "," << c.row << ")";
}
inline CellPos CellOf(uint32_t pixel) {
  if ((pixel & 31u) != 1u) return CellPos{-1, -1};
  return CellPos{static_cast<int>(pixel >> 11), static_cast<int>((pixel >> 5) & 63)};
}

// A 16-bit sheet of cw x ch cells, each filled with its own CellPixel.
inline void PaintCells(Picture* sheet, int cw, int ch) {
  for (int r = 0; r * ch < PictureHeight(sheet); ++r) {
    for (int c = 0; c * cw < PictureWidth(sheet); ++c) FillRect(sheet, c * cw, r * ch, cw, ch, CellPixel(c, r));
  }
}

// Every pixel of the screen, row by row.
inline std::vector<uint32_t> ScreenPixels() {
  std::vector<uint32_t> pixels;
  pixels.reserve(320 * 240);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) pixels.push_back(ReadPixel(screen, x, y));
  }
  return pixels;
}

struct Box {
  int x, y, w, h;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The pixels that differ from a snapshot, outside the allowed boxes.
inline std::vector<std::pair<int, int>> ChangesOutside(const std::vector<uint32_t>& before,
                                                       const std::vector<Box>& allowed) {
  std::vector<std::pair<int, int>> changed;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (ReadPixel(screen, x, y) == before[static_cast<size_t>(y) * 320 + x]) continue;
      bool ok = false;
      for (const Box& b : allowed) ok = ok || b.Contains(x, y);
      if (!ok) changed.emplace_back(x, y);
    }
  }
  return changed;
}

// True when every block of the screen of this size at (x, y) holds one value.
inline bool ScreenBlockIs(int x, int y, int w, int h, uint32_t pixel) {
  for (int j = y; j < y + h; ++j) {
    for (int i = x; i < x + w; ++i) {
      if (ReadPixel(screen, i, j) != pixel) return false;
    }
  }
  return true;
}

// Compares a region of a sheet with the screen: counts the sheet's pixels
// that a keyed copy draws and how many of them the screen shows.
struct RegionMatch {
  int opaque = 0;
  int matching = 0;
  bool Shown() const { return opaque > 0 && matching == opaque; }
};
inline RegionMatch CompareRegion(Picture* sheet, int sx, int sy, int w, int h, int dx, int dy) {
  RegionMatch m;
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      int x = dx + i, y = dy + j;
      if (x < 0 || x >= 320 || y < 0 || y >= 240) continue;
      if (sheet->clear[(sy + j) * sheet->w + sx + i]) continue;
      ++m.opaque;
      if (ReadPixel(screen, x, y) == ReadPixel(sheet, sx + i, sy + j)) ++m.matching;
    }
  }
  return m;
}

// A fixture for tests that draw into the screen.
class DrawingTest : public ::testing::Test {};
