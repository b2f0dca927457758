// Drawing helpers shared by the picture builders.
#pragma once
#include <string>
#include <vector>

#include "artfile.h"
#include "image.h"

namespace kz {

void draw_line(Image& img, int x0, int y0, int x1, int y1, Rgb c);
void fill_disc(Image& img, double cx, double cy, double r, Rgb c);
// 4x4 ordered-dither threshold in [0, 1).
double bayer4(int x, int y);

// Big block lettering built from the bigfont art.
struct BlockStyle {
  int bw = 4, bh = 4;     // block size in pixels
  int gap = 2;            // pixels between letters
  std::vector<Rgb> ramp;  // fill colours, top to bottom
  Rgb light, dark;        // bevel: top edge and bottom edge
  Rgb outline;
  int outline_px = 1;
  bool round = true;  // trim convex corners
  bool shadow = false;
  Rgb shadow_colour;
  int shadow_dx = 0, shadow_dy = 0;
};
Image block_text(const ArtFile& font, const std::string& text, const BlockStyle& st);

}  // namespace kz
