// The generated pictures: file format, sizes, the regions the game draws
// from, and the animation strips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "asset_files.h"
#include "state/assets.h"
#include "state/sheets.h"

using kzt::all_key;
using kzt::any_opaque;
using kzt::load_picture;

namespace {

// Checks the generated pictures against the layout constants of state/sheets.h and against fixed
// limits. The parameterised tests take each entry of kPictures, read its header as raw bytes and
// scan its decoded pixels. The other tests load pictures by name and probe rectangles for
// transparent, opaque or identical pixels. Tables of regions and strips drive shared loops, so a
// new region or strip is covered by adding a row. Each test loads its own pictures, so the tests
// can run in any order.
struct PictureSize {
  const char* file;
  int w, h;
};

// The files of the game's sheets (state/assets.h) and the sizes the
// generator makes them (state/sheets.h).
const char* const kSprites = AssetOf("Sprites").path;
const char* const kGameOver = AssetOf("Gameover").path;
const char* const kExplo = AssetOf("Explo").path;
const char* const kFont9 = AssetOf("font9").path;
const char* const kFont25 = AssetOf("font24").path;

const PictureSize kPictures[] = {
    {kSprites, sheet::kSprites.w, sheet::kSprites.h},
    {AssetOf("title").path, sheet::kTitle.w, sheet::kTitle.h},
    {kFont9, sheet::kFont9Sheet.w, sheet::kFont9Sheet.h},
    {kFont25, sheet::kFont25Sheet.w, sheet::kFont25Sheet.h},
    {AssetOf("Clear").path, sheet::kClear.w, sheet::kClear.h},
    {kExplo, sheet::kExplosions.w, sheet::kExplosions.h},
    {kGameOver, sheet::kGameOver.w, sheet::kGameOver.h},
};

class PictureFile : public ::testing::TestWithParam<PictureSize> {};

// The expected pixel offset of 66 is the sum of a 14-byte file header, a 40-byte info header and
// three 4-byte colour masks.
TEST_P(PictureFile, IsUncompressedBottomUp565BmpOfTheRightSize) {
  const PictureSize& p = GetParam();
  std::vector<uint8_t> v;
  ASSERT_TRUE(kz::read_file(kzt::asset_path(p.file), v)) << p.file;
  // The highest header byte read below is 65, the last one of the blue mask, so a shorter file
  // must stop the test here.
  ASSERT_GE(v.size(), 66u);
  // BMP fields are little-endian. The result is made unsigned so that u32 can shift the upper half
  // by 16 without signed overflow.
  auto u16 = [&](size_t o) { return uint32_t(v[o] | (v[o + 1] << 8)); };
  auto u32 = [&](size_t o) { return u16(o) | (u16(o + 2) << 16); };
  EXPECT_EQ(v[0], 'B');
  EXPECT_EQ(v[1], 'M');
  EXPECT_EQ(u32(2), v.size());
  EXPECT_EQ(u32(14), 40u) << "BITMAPINFOHEADER";
  EXPECT_EQ(int32_t(u32(18)), p.w);
  EXPECT_EQ(int32_t(u32(22)), p.h) << "positive height: rows stored bottom-up";
  EXPECT_EQ(u16(28), 16u) << "the screen's own depth";
  EXPECT_EQ(u32(30), 3u) << "BI_BITFIELDS";
  EXPECT_EQ(u32(54), 0xF800u) << "red mask";
  EXPECT_EQ(u32(58), 0x07E0u) << "green mask";
  EXPECT_EQ(u32(62), 0x001Fu) << "blue mask";
  EXPECT_EQ(u32(10), 66u);
  // Rounds the row up to a multiple of 4 bytes: a width of 3 needs 6 bytes, and (6 + 3) & ~3 gives
  // 8.
  const uint32_t stride = (uint32_t(p.w) * 2 + 3) & ~3u;
  EXPECT_EQ(v.size(), u32(10) + size_t(stride) * uint32_t(p.h)) << "rows padded to 4 bytes";
}

TEST_P(PictureFile, HasNoColourCloseToTheKeyThatIsNotTheKey) {
  kz::Image img = load_picture(GetParam().file);
  ASSERT_GT(img.width(), 0);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      kz::Rgb c = img.get(x, y);
      if (c == kz::kKey) continue;
      // A pixel such as (240, 20, 240) looks like the key but would be drawn, leaving a coloured
      // fringe. White passes because its green is high.
      bool near_key = c.r > 200 && c.b > 200 && c.g < 60;
      ASSERT_FALSE(near_key) << GetParam().file << " pixel " << x << "," << y;
    }
}

// Test names may hold only letters, digits and underscores and must be unique, so the first four
// characters of the path and everything from the dot on are cut off.
INSTANTIATE_TEST_SUITE_P(All, PictureFile, ::testing::ValuesIn(kPictures), [](const auto& info) {
  std::string n = info.param.file + 4;
  return n.substr(0, n.find('.'));
});

// Rectangles the game draws from: each must hold a picture.
struct Region {
  const char* file;
  const char* what;
  SheetRect r;
};

const Region kFilled[] = {
    {kSprites, "bottom panel", sheet::kBottomPanel},
    {kSprites, "pause banner", sheet::kPauseBanner},
    {kSprites, "world caption", sheet::kWorldCaption},
    {kSprites, "life icon", sheet::kLifeIcon},
    {kGameOver, "caption", sheet::kGameOverCaption},
    {AssetOf("Clear").path, "world clear", SheetRect{0, 0, sheet::kClear.w, sheet::kClear.h}},
};

TEST(Pictures, EveryRegionTheGameDrawsHoldsAPicture) {
  for (const Region& r : kFilled) {
    kz::Image img = load_picture(r.file);
    // A picture without width ends the test here, before its regions are probed.
    ASSERT_GT(img.width(), 0) << r.file;
    EXPECT_TRUE(any_opaque(img, r.r.x, r.r.y, r.r.w, r.r.h)) << r.file << ": " << r.what;
  }
}

// Strips of frames: neighbours must differ; a looping strip also wraps.
// Strips of frames: every frame holds a picture, neighbours differ; a
// looping strip also wraps.
struct Strip {
  const char* file;
  const char* what;
  SheetStrip s;
  // If set, the last frame is also compared with frame 0, since the two follow each other on
  // screen.
  bool loops;
};

const Strip kStrips[] = {
    {kSprites, "crab", sheet::MonsterStrip(sheet::kMonsterStripLines[0]), true},
    {kSprites, "jelly", sheet::MonsterStrip(sheet::kMonsterStripLines[1]), true},
    {kSprites, "saucer", sheet::MonsterStrip(sheet::kMonsterStripLines[2]), true},
    {kSprites, "ship", sheet::kShip, true},
    {kSprites, "monster shot", sheet::kMonsterShot, true},
    {kSprites, "player shot", sheet::kPlayerShot, true},
    {kGameOver, "banner", sheet::kGameOverBanner, true},
    {kExplo, "monster burst", sheet::kExplosionKinds[1], false},
    {kExplo, "ship explosion", sheet::kExplosionKinds[2], false},
    {kExplo, "ground burst", sheet::kExplosionKinds[3], false},
    {kExplo, "firework", sheet::kExplosionKinds[4], false},
};

// A looping strip of four frames compares 0-1, 1-2, 2-3 and 3-0; one that does not loop stops
// after 2-3. A looping strip of a single frame would be compared with itself and fail.
TEST(Pictures, AnimationFramesDifferFromTheirNeighbours) {
  for (const Strip& strip : kStrips) {
    const SheetStrip& s = strip.s;
    kz::Image img = load_picture(strip.file);
    ASSERT_GT(img.width(), 0) << strip.file;
    for (int f = 0; f < s.frames; ++f) {
      EXPECT_TRUE(any_opaque(img, s.x + s.w * f, s.y, s.w, s.h)) << strip.what << " frame " << f << " is empty";
      int next = f + 1;
      if (next == s.frames) {
        // The last frame has already passed its check for content, so leaving here skips only the
        // comparison.
        if (!strip.loops) break;
        next = 0;
      }
      EXPECT_FALSE(kzt::same_pixels(img, s.x + s.w * f, s.y, s.x + s.w * next, s.y, s.w, s.h))
          << strip.what << " frames " << f << " and " << next << " are identical";
    }
  }
}

// With three clear rows at the top and three at the bottom, two cells can overlap by up to six
// rows before their pixels meet.
TEST(Pictures, MonstersKeepToTheMiddleRowsSoNeighboursCanOverlap) {
  kz::Image s = load_picture(kSprites);
  for (int line : sheet::kMonsterStripLines)
    for (int f = 0; f < sheet::kMonsterFrames; ++f) {
      const SheetRect r = sheet::MonsterStrip(line).Frame(f);
      EXPECT_TRUE(all_key(s, r.x, r.y, r.w, 3)) << "monster " << line << " frame " << f << " top rows";
      EXPECT_TRUE(all_key(s, r.x, r.y + r.h - 3, r.w, 3)) << "monster " << line << " frame " << f << " bottom rows";
    }
}

TEST(Pictures, LayoutRegionsDoNotSpillIntoEachOther) {
  kz::Image s = load_picture(kSprites);
  // Gaps between the packed regions on the sheet stay transparent.
  EXPECT_TRUE(all_key(s, 0, 96, 128, 16));    // above the shots
  // The numbers are x, y, width and height, so this covers columns 96 to 127 of rows 96 to 159.
  // They are literals, not taken from state/sheets.h, and must be changed by hand when the layout
  // moves.
  EXPECT_TRUE(all_key(s, 96, 96, 32, 64));    // between shots and the banner
  EXPECT_TRUE(all_key(s, 224, 96, 80, 64));   // between banner and caption
  EXPECT_TRUE(all_key(s, 64, 128, 64, 32));   // right of the ship frames
  EXPECT_TRUE(all_key(s, 0, 256, 448, 16));   // under the monster strips
  EXPECT_TRUE(all_key(s, 32, 272, 416, 16));  // right of the life icon
}

// The panel is read at the sheet's top left corner as 320 by 96 pixels. Each column must start
// transparent, meet the skyline before row 32 and be solid from row 32 down.
TEST(Pictures, PanelShowsSkyAboveTheSkylineAndStaysDarkWhereTheShipFlies) {
  kz::Image s = load_picture(kSprites);
  int key_top = 0;
  for (int x = 0; x < 320; ++x) {
    if (s.get(x, 0) == kz::kKey) ++key_top;
    // The skyline rises somewhere in the top rows; below it the ground is solid.
    int y = 0;
    while (y < 96 && s.get(x, y) == kz::kKey) ++y;
    // A column with no opaque pixel leaves y at 96 and fails here. Gaps between the skyline and
    // row 32 are allowed.
    EXPECT_LT(y, 32) << "column " << x << " has no skyline";
    for (int j = 32; j < 96; ++j) ASSERT_NE(s.get(x, j), kz::kKey) << "hole in the ground at " << x << "," << j;
  }
  EXPECT_EQ(key_top, 320) << "stars must show above the skyline";
  // Ship rows (panel 48-79) and life rows (80-95): dark and calm.
  double sum = 0, peak = 0;
  for (int y = 48; y < 96; ++y)
    for (int x = 0; x < 320; ++x) {
      double l = kzt::luma(s.get(x, y));
      sum += l;
      peak = std::max(peak, l);
    }
  // The mean is taken over 48 rows of 320 pixels, 15360 in all. It keeps the area dark as a whole,
  // while the peak limit catches single bright pixels.
  EXPECT_LT(sum / (48 * 320), 0.08);
  EXPECT_LT(peak, 0.2);
}

TEST(Pictures, TitleHasNoTransparencyAndACalmMenuArea) {
  kz::Image t = load_picture(AssetOf("title").path);
  ASSERT_EQ(t.width(), 320);
  for (kz::Rgb c : t.pixels()) ASSERT_NE(c, kz::kKey) << "the title is drawn without a colour key";
  double peak = 0;
  for (int y = 176; y < 240; ++y)
    for (int x = 0; x < 320; ++x) peak = std::max(peak, kzt::luma(t.get(x, y)));
  // One bright pixel is enough to fail, since this is a peak and not a mean.
  EXPECT_LT(peak, 0.15) << "menu texts must read over rows 176-239";
  // The logo and scene above it are bright and busy.
  double bright = 0;
  for (int y = 0; y < 170; ++y)
    for (int x = 0; x < 320; ++x) bright = std::max(bright, kzt::luma(t.get(x, y)));
  // One pixel brighter than 0.8 satisfies this. Rows 170 to 175 belong to neither check.
  EXPECT_GT(bright, 0.8);
}

// Covers codes 32 to 95, which run from the space to the underscore and so leave out lower-case
// letters. Each glyph is compared with the lower codes of its own style, so every pair is seen
// once. The space needs no comparison, because its cell must be empty and the others must not.
TEST(Pictures, SmallFontHasAGlyphForEveryCodeInEachStyle) {
  kz::Image f = load_picture(kFont9);
  const SheetFont& font = sheet::kFont9;
  for (int s = 0; s < font.styles; ++s) {
    for (int c = 32; c < 96; ++c) {
      int x = font.CellX(c), y = font.CellY(c, s);
      if (c == ' ')
        EXPECT_TRUE(all_key(f, x, y, font.w, font.h)) << "space, style " << s;
      else
        EXPECT_TRUE(any_opaque(f, x, y, font.w, font.h)) << "code " << c << " style " << s;
      // Distinct glyphs: no two codes share a cell image.
      for (int d = 33; d < c; ++d) {
        EXPECT_FALSE(kzt::same_pixels(f, x, y, font.CellX(d), font.CellY(d, s), font.w, font.h))
            << "codes " << c << " and " << d;
      }
    }
  }
  // The three styles share shapes but not colours.
  EXPECT_FALSE(kzt::same_pixels(f, 0, 0, 0, 36, 144, 36));
  // Each style fills a band 36 rows high, starting at rows 0, 36 and 72. This compares the second
  // band with the third.
  EXPECT_FALSE(kzt::same_pixels(f, 0, 36, 0, 72, 144, 36));
}

TEST(Pictures, BigDigitsFillTheirCellsAndMatchTheCaptionHeight) {
  kz::Image f = load_picture(kFont25);
  kz::Image s = load_picture(kSprites);
  // Gives the first and last row that hold an opaque pixel, counted from row 0 of the image. An
  // empty area gives (h, -1).
  auto rows_used = [](const kz::Image& img, int x, int w, int h) {
    int top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
      if (any_opaque(img, x, y, w, 1)) top = std::min(top, y), bottom = y;
    return std::make_pair(top, bottom);
  };
  const SheetFont& font = sheet::kFont25;
  for (int d = 0; d < 10; ++d) {
    const int x = font.CellX('0' + d);
    EXPECT_TRUE(any_opaque(f, x, 0, font.w, font.h)) << "digit " << d;
    for (int e = 0; e < d; ++e) EXPECT_FALSE(kzt::same_pixels(f, x, 0, font.CellX('0' + e), 0, font.w, font.h));
  }
  const int digits = sheet::kFont25Digits.w;
  // The sheet is wider than its digits, and the columns left over must stay transparent.
  EXPECT_TRUE(all_key(f, digits, 0, sheet::kFont25Sheet.w - digits, font.h));
  // Digits and the "WORLD" caption stand on the same baseline with the same height.
  const SheetRect& caption = sheet::kWorldCaption;
  // rows_used counts from the top of the image it is given, so the caption is cut out first to
  // make its rows comparable with those of the digits.
  kz::Image cap = s.crop(caption.x, caption.y, caption.w, caption.h);
  auto digit_rows = rows_used(f, 0, digits, font.h);
  auto caption_rows = rows_used(cap, 0, caption.w, caption.h);
  EXPECT_EQ(digit_rows, caption_rows);
}

TEST(Pictures, ClearPictureFitsAndHasHolesForFireworks) {
  kz::Image c = load_picture(AssetOf("Clear").path);
  EXPECT_LE(c.width(), 240);
  EXPECT_LE(c.height(), 176);
  size_t holes = 0;
  for (kz::Rgb p : c.pixels()) holes += p == kz::kKey;
  // At the full 240 by 176 the picture has 42240 pixels, so more than 10560 must be transparent.
  // The upper limit rejects a picture that is nothing but holes.
  EXPECT_GT(holes, c.pixels().size() / 4);
  EXPECT_LT(holes, c.pixels().size());
}

// Reads four 64 by 64 frames side by side from row 272 of the explosion sheet. The position is
// written out here and must follow the sheet's layout.
TEST(Pictures, FireworkSparksSpreadOutFrameByFrame) {
  kz::Image e = load_picture(kExplo);
  // Starting below zero lets frame 0 pass with a reach of 0.
  int last = -1;
  for (int f = 0; f < 4; ++f) {
    int reach = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (e.opaque(64 * f + x, 272 + y)) reach = std::max(reach, std::max(std::abs(x - 32), std::abs(y - 32)));
    EXPECT_GT(reach, last) << "frame " << f;
    last = reach;
  }
}

}  // namespace
