// The game copies its 24-bit sheets onto the 16-bit screen itself instead of
// through the library's general converter. Every copy must come out exactly
// as the library's would: the same clipping at both edges, the same colour
// key and the same conversion of every pixel.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "draw/blit.h"
#include "draw/platform.h"

namespace {

bool ScreenUp() {
  static bool up = false;
  if (!up && screen) up = true;  // another part of the suite opened it already
  if (!up) {
    PlatformOptions options;
    options.headless = true;
    up = PlatformInit(options) && PlatformOpenScreen();
  }
  return up;
}

// Random colours, with magenta and colours one step away from it, which are
// not the key.
void Paint(Picture* sheet, std::mt19937& rng) {
  const uint32_t specials[] = {0xFF00FF, 0xFE00FF, 0xFF01FF, 0xFF00FE, 0xF800F8, 0x000000, 0xFFFFFF};
  for (int y = 0; y < PictureHeight(sheet); ++y) {
    for (int x = 0; x < PictureWidth(sheet); ++x) {
      uint32_t pixel = rng() % 3 == 0 ? specials[rng() % 7] : rng() & 0xFFFFFF;
      putpixel(sheet, x, y, pixel);
    }
  }
}

// A screen with something on it for the copy to leave or cover.
void Background() {
  ClearScreen(ScreenRGB(10, 20, 30));
  for (int i = 0; i < 2000; ++i) putpixel(screen, (i * 37) % 320, (i * 11) % 240, (i * 2654435761u) & 0xFFFF);
}

std::vector<uint32_t> Screen() {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) pixels.push_back(ReadPixel(screen, x, y));
  }
  return pixels;
}

struct Copy {
  int x, y, w, h, sx, sy;
};

// The screen after one copy, made by the library or by the game.
std::vector<uint32_t> After(bool library, Picture* sheet, const Copy& c, bool background) {
  SetLibraryBlitOnly(library);
  Background();
  if (background) {
    DrawBg(sheet, c.x, c.y, 0);
  } else {
    DrawSprite(sheet, c.x, c.y, c.w, c.h, c.sx, c.sy);
  }
  SetLibraryBlitOnly(false);
  return Screen();
}

class SheetCopy : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ScreenUp()) << PlatformError(); }
};

// Positions and sizes from the edge cases of clipping: partly and wholly off
// either edge of the screen and of the sheet, negative sheet positions, sizes
// past 16 bits (the rectangle keeps their low 16 bits), and random ones.
std::vector<Copy> Copies() {
  std::vector<Copy> copies = {
      {0, 0, 64, 48, 0, 0},           {-20, -7, 64, 48, 0, 0},      {300, 230, 64, 48, 0, 0},
      {-64, 10, 64, 48, 0, 0},        {320, 0, 64, 48, 0, 0},       {10, 10, 64, 48, 40, 30},
      {10, 10, 64, 48, -5, -9},       {10, 10, 64, 48, 64, 0},      {10, 10, 0, 48, 0, 0},
      {10, 10, 65536 + 20, 30, 0, 0}, {65536 + 5, 3, 20, 20, 0, 0}, {-32768, 0, 30, 30, 0, 0},
      {0, 0, 65, 49, 0, 0},           {5, 5, 64, 48, 1, 1},         {5, 5, 70000, 70000, 0, 0},
      {100, 100, 64, 48, -70, -50},
  };
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    copies.push_back(Copy{static_cast<int>(rng() % 460) - 70, static_cast<int>(rng() % 360) - 60,
                          static_cast<int>(rng() % 90), static_cast<int>(rng() % 70), static_cast<int>(rng() % 90) - 10,
                          static_cast<int>(rng() % 70) - 10});
  }
  return copies;
}

TEST_F(SheetCopy, KeyedSpritesMatchTheLibrary) {
  Picture* sheet = CreatePicture(64, 48, 24);
  ASSERT_NE(sheet, nullptr);
  std::mt19937 rng(1);
  Paint(sheet, rng);
  for (const Copy& c : Copies()) {
    ASSERT_EQ(After(true, sheet, c, false), After(false, sheet, c, false))
        << "sprite at " << c.x << "," << c.y << " size " << c.w << "x" << c.h << " from " << c.sx << "," << c.sy;
  }
  FreePicture(sheet);
}

TEST_F(SheetCopy, UnkeyedAndKeyedBackgroundsMatchTheLibrary) {
  Picture* picture = CreatePicture(333, 251, 24);  // odd sizes: rows padded
  ASSERT_NE(picture, nullptr);
  std::mt19937 rng(2);
  Paint(picture, rng);
  for (const Copy& c : Copies()) {
    ASSERT_EQ(After(true, picture, c, true), After(false, picture, c, true)) << "unkeyed at " << c.x << "," << c.y;
  }
  DrawBg(picture, 0, 0, 1);  // the key is now a setting of the picture
  for (const Copy& c : Copies()) {
    ASSERT_EQ(After(true, picture, c, true), After(false, picture, c, true)) << "keyed at " << c.x << "," << c.y;
  }
  FreePicture(picture);
}

}  // namespace
