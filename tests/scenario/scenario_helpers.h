// Helpers shared by the scenario tests: reading a trace by pass and comparing
// screenshots with the game's own pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/bmp.h"
#include "support/run.h"

using Trace = std::vector<nlohmann::json>;

// The game state whose handler ran in pass n: the state the previous pass
// left (state 0, the title, before the first pass).
inline int StateOf(const Trace& trace, long long n) { return n == 1 ? 0 : trace[n - 2]["gamestate"].get<int>(); }

inline int AudioCount(const nlohmann::json& pass, const std::string& request) {
  int n = 0;
  for (const auto& a : pass["audio"]) n += a == request;
  return n;
}

// The maximal runs of passes whose handler was the given state: first and
// last pass of each.
struct Visit {
  long long first, last;
  long long Length() const { return last - first + 1; }
};
inline std::vector<Visit> Visits(const Trace& trace, int state) {
  std::vector<Visit> visits;
  for (long long n = 1; n <= static_cast<long long>(trace.size()); ++n) {
    if (StateOf(trace, n) != state) continue;
    if (!visits.empty() && visits.back().last == n - 1) {
      visits.back().last = n;
    } else {
      visits.push_back({n, n});
    }
  }
  return visits;
}

// A picture of the game's assets, read from the build's asset folder.
inline Image AssetPicture(const std::string& name) {
  Image image;
  EXPECT_TRUE(LoadBmp(std::string(KZ_ASSETS) + "/gfx/" + name, &image)) << name;
  return image;
}

inline bool IsMagenta(const Rgb& c) { return c.r == 255 && c.g == 0 && c.b == 255; }

// The 16-bit screen keeps 5 or 6 bits of each channel.
inline bool Near(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}

// Counts the non-magenta pixels of a region of a picture and how many of them
// a screenshot shows at (dx, dy).
struct Shown {
  int opaque = 0, matching = 0;
  bool All() const { return opaque > 0 && matching == opaque; }
};
inline Shown CompareWithShot(const Image& sheet, int sx, int sy, int w, int h, const Image& shot, int dx, int dy) {
  Shown s;
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const Rgb& p = sheet.At(sx + i, sy + j);
      if (IsMagenta(p)) continue;
      ++s.opaque;
      s.matching += Near(p, shot.At(dx + i, dy + j));
    }
  }
  return s;
}

// A text in the 9 x 9 font as the game draws it: glyph g = code - 32 from the
// cell (g % 16, g / 16) of the style's band. Glyphs not wholly on the screen
// are skipped.
inline Shown TextInShot(const Image& font, const std::string& text, int x, int y, int style, const Image& shot) {
  Shown total;
  for (size_t i = 0; i < text.size(); ++i, x += 9) {
    if (x < 0 || x + 9 > 320) continue;
    int g = static_cast<unsigned char>(text[i]) - 32;
    Shown s = CompareWithShot(font, g % 16 * 9, g / 16 * 9 + 36 * style, 9, 9, shot, x, y);
    total.opaque += s.opaque;
    total.matching += s.matching;
  }
  return total;
}

// The number of pixels of the box x0 ... x1 - 1, y0 ... y1 - 1 in which two
// pictures differ.
inline int DifferingPixels(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) n += !Near(a.At(x, y), b.At(x, y));
  }
  return n;
}
