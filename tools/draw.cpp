/*
 * Draws lines, discs, a dither threshold and block lettering for the picture builders. The
 * lettering enlarges font glyphs into a mask of inked pixels, trims and bridges corners there,
 * then colours the mask in one pass, choosing bevel or ramp by what lies above and below each
 * pixel. Outline and shadow follow on the coloured image.
 */
#include "draw.h"

#include <algorithm>
#include <cstdlib>

#include "exact_math.h"

namespace kz {

// Bresenham's line in whole numbers: both end points are drawn, and equal ends give one pixel.
void draw_line(Image& img, int x0, int y0, int x1, int y1, Rgb c) {
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    img.set(x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// A pixel belongs to the disc when its centre, at x + 0.5, lies within r.
void fill_disc(Image& img, double cx, double cy, double r, Rgb c) {
  int x0 = int(xm::floor(cx - r)), x1 = int(xm::ceil(cx + r));
  int y0 = int(xm::floor(cy - r)), y1 = int(xm::ceil(cy + r));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (dx * dx + dy * dy <= r * r) img.set(x, y, c);
    }
}

// Values run from 0.5 / 16 = 0.03125 to 15.5 / 16 = 0.96875, so the test "threshold < level"
// passes no pixel at level 0 and all of them at level 1.
double bayer4(int x, int y) {
  static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (m[y & 3][x & 3] + 0.5) / 16.0;
}

static std::string glyph_name(char ch) {
  if (ch == ' ') return "space";
  return std::string(1, ch);
}

Image block_text(const ArtFile& font, const std::string& text, const BlockStyle& st) {
  const int rows = 7;
  int total = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    total += font.image(glyph_name(text[i])).width() * st.bw;
    if (i + 1 < text.size()) total += st.gap;
  }
  const int m = st.outline_px;
  const int gh = rows * st.bh;
  const int W = total + 2 * m + std::max(0, st.shadow_dx);
  const int H = gh + 2 * m + std::max(0, st.shadow_dy);
  std::vector<char> mask(size_t(W) * H, 0);
  auto at = [&](int x, int y) -> char& { return mask[size_t(y) * W + x]; };
  auto ink = [&](int x, int y) { return x >= 0 && y >= 0 && x < W && y < H && at(x, y); };

  int pen = m;
  for (size_t i = 0; i < text.size(); ++i) {
    const Image& g = font.image(glyph_name(text[i]));
    auto on = [&](int bx, int by) { return g.inside(bx, by) && g.opaque(bx, by); };
    for (int by = 0; by < g.height(); ++by)
      for (int bx = 0; bx < g.width(); ++bx) {
        if (!on(bx, by)) continue;
        for (int j = 0; j < st.bh; ++j)
          for (int k = 0; k < st.bw; ++k) at(pen + bx * st.bw + k, m + by * st.bh + j) = 1;
        if (!st.round) continue;
        int x0 = pen + bx * st.bw, y0 = m + by * st.bh;
        int x1 = x0 + st.bw - 1, y1 = y0 + st.bh - 1;
        bool up = on(bx, by - 1), dn = on(bx, by + 1), lf = on(bx - 1, by), rt = on(bx + 1, by);
        // A corner is cut when both sides and the diagonal are empty; with a diagonal block there,
        // cutting would open the joint. The 2 is cleared once all the letters are in.
        if (!up && !lf && !on(bx - 1, by - 1)) at(x0, y0) = 2;
        if (!up && !rt && !on(bx + 1, by - 1)) at(x1, y0) = 2;
        if (!dn && !lf && !on(bx - 1, by + 1)) at(x0, y1) = 2;
        if (!dn && !rt && !on(bx + 1, by + 1)) at(x1, y1) = 2;
      }
    // Bridge blocks that touch only at a corner, so diagonals read as
    // strokes rather than staircases: the empty cell beside the joint gets
    // the triangle facing the corner.
    for (int by = 0; by < g.height(); ++by)
      for (int bx = 0; bx < g.width(); ++bx) {
        if (on(bx, by)) continue;
        for (int dy = -1; dy <= 1; dy += 2)
          for (int dx = -1; dx <= 1; dx += 2) {
            if (!on(bx + dx, by) || !on(bx, by + dy) || on(bx + dx, by + dy)) continue;
            for (int j = 0; j < st.bh; ++j)
              for (int k = 0; k < st.bw; ++k) {
                double u = (k + 0.5) / st.bw, v = (j + 0.5) / st.bh;
                if (dx > 0) u = 1 - u;
                if (dy > 0) v = 1 - v;
                // With 4x4 blocks this fills k + j <= 2, counted from the joint: 6 of the 16
                // pixels.
                if (u + v < 1.0) at(pen + bx * st.bw + k, m + by * st.bh + j) = 1;
              }
          }
      }
    pen += g.width() * st.bw + st.gap;
  }
  for (auto& v : mask)
    if (v == 2) v = 0;

  Image img(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (!ink(x, y)) continue;
      Rgb c;
      if (!ink(x, y - 1))
        c = st.light;
      else if (!ink(x, y + 1))
        c = st.dark;
      else {
        // With 28-row letters and 8 colours, row 10 gives 80 / 28 = 2. The ramp must hold at least
        // one colour, since the clamp falls back to entry 0.
        int idx = (y - m) * int(st.ramp.size()) / gh;
        idx = std::max(0, std::min(int(st.ramp.size()) - 1, idx));
        c = st.ramp[size_t(idx)];
      }
      img.set(x, y, c);
    }
  // The margin m was reserved around the letters for these passes.
  for (int i = 0; i < st.outline_px; ++i) img.outline(st.outline, true);
  if (st.shadow) img.shadow(st.shadow_colour, st.shadow_dx, st.shadow_dy);
  return img;
}

}  // namespace kz
