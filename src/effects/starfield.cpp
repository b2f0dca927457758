#include "effects/starfield.h"

#include "draw/blit.h"
#include "draw/input.h"

namespace {
// The stars fall through the rows above the bottom panel: they start on rows
// 0 ... 144 and go back to row 0 once past row 145.
constexpr int kStarRows = 145;
}  // namespace

void init_starfield() {
  for (m = 0; m < kStarColumns; ++m) stars[m] = static_cast<int32_t>(Random(kStarRows));
}

void starfield() {
  for (m = 0; m < kStarColumns; ++m) {
    uint32_t white = ScreenRGB(255, 255, 255);
    putpixel(screen, m, stars[m], white);
    stars[m] = stars[m] + (m % 3) + 1;
    if (stars[m] > kStarRows) stars[m] = 0;
  }
}
