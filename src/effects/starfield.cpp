#include "effects/starfield.h"

#include "draw/blit.h"
#include "draw/input.h"

void init_starfield() {
  for (m = 0; m < 320; ++m) stars[m] = static_cast<int32_t>(Random(145));
}

void starfield() {
  for (m = 0; m < 320; ++m) {
    uint32_t white = ScreenRGB(255, 255, 255);
    putpixel(screen, m, stars[m], white);
    stars[m] = stars[m] + (m % 3) + 1;
    if (stars[m] > 145) stars[m] = 0;
  }
}
