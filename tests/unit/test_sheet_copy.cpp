// The game draws its sheets itself, from pictures converted once at load,
// instead of through the library's copy. Every copy must come out exactly as
// the library's copy of the sheet as it was loaded would: the same clipping
// at both edges, the same colour key and the same conversion of every pixel,
// for sheets of every depth the library loads.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "backends/sdl/sdl_backend.h"
#include "draw/backend.h"
#include "draw/blit.h"
#include "draw/picture.h"

namespace {

bool VideoUp() {
  static bool up = false;
  if (!up) {
    BackendOptions options;
    options.headless = true;
    UseBackend(BuiltInBackend());
    up = Machine().init(options, nullptr) && Machine().open_screen(nullptr);
  }
  return up;
}

// A sheet format: depth and channel masks (8 bits: a palette).
struct Format {
  const char* name;
  int bits;
  Uint32 r, g, b, a;
};

const Format kFormats[] = {
    {"Paletted8", 8, 0, 0, 0, 0},
    {"Rgb565", 16, 0xF800, 0x07E0, 0x001F, 0},
    {"Rgb555", 16, 0x7C00, 0x03E0, 0x001F, 0},
    {"Bgr24AsInBmpFiles", 24, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {"Rgb24", 24, 0x0000FF, 0x00FF00, 0xFF0000, 0},
    {"Xrgb32", 32, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {"Xbgr32", 32, 0x0000FF, 0x00FF00, 0xFF0000, 0},
};

// A surface of the format with random colours, magenta and colours one step
// away from it (which are not the key in most formats).
SDL_Surface* MakeSheet(const Format& f, int w, int h, unsigned seed) {
  SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f.bits, f.r, f.g, f.b, f.a);
  if (!s) return nullptr;
  std::mt19937 rng(seed);
  const Uint8 specials[][3] = {{255, 0, 255}, {254, 0, 255}, {255, 1, 255},  {255, 0, 254},
                               {248, 0, 248}, {0, 0, 0},     {255, 255, 255}};
  if (f.bits == 8) {
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i) {
      colours[i].r = static_cast<Uint8>(rng());
      colours[i].g = static_cast<Uint8>(rng());
      colours[i].b = static_cast<Uint8>(rng());
    }
    for (int i = 0; i < 7; ++i) colours[40 + i] = SDL_Color{specials[i][0], specials[i][1], specials[i][2], 0};
    SDL_SetColors(s, colours, 0, 256);
  }
  SDL_LockSurface(s);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Uint32 pixel;
      if (rng() % 3 == 0) {
        const Uint8* c = specials[rng() % 7];
        pixel = SDL_MapRGB(s->format, c[0], c[1], c[2]);
      } else if (f.bits == 8) {
        pixel = rng() % 256;
      } else {
        pixel = SDL_MapRGB(s->format, static_cast<Uint8>(rng()), static_cast<Uint8>(rng()), static_cast<Uint8>(rng()));
      }
      Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
      switch (s->format->BytesPerPixel) {
        case 1: *p = static_cast<Uint8>(pixel); break;
        case 2: *reinterpret_cast<Uint16*>(p) = static_cast<Uint16>(pixel); break;
        case 3:
          p[0] = pixel & 0xFF;
          p[1] = (pixel >> 8) & 0xFF;
          p[2] = (pixel >> 16) & 0xFF;
          break;
        default: *reinterpret_cast<Uint32*>(p) = pixel; break;
      }
    }
  }
  SDL_UnlockSurface(s);
  return s;
}

// The same screen contents for both copies: something to leave or cover.
std::vector<uint16_t> Background() {
  std::vector<uint16_t> pixels(kScreenWidth * kScreenHeight, 0x10A6);
  for (int i = 0; i < 2000; ++i) pixels[((i * 11) % 240) * 320 + (i * 37) % 320] = (i * 2654435761u) & 0xFFFF;
  return pixels;
}

struct Copy {
  int x, y, w, h, sx, sy;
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
  for (int i = 0; i < 120; ++i) {
    copies.push_back(Copy{static_cast<int>(rng() % 460) - 70, static_cast<int>(rng() % 360) - 60,
                          static_cast<int>(rng() % 90), static_cast<int>(rng() % 70), static_cast<int>(rng() % 90) - 10,
                          static_cast<int>(rng() % 70) - 10});
  }
  return copies;
}

enum class Kind { kSprite, kBackground, kKeyedBackground };

// The library's copy: the sheet as loaded, onto a 16-bit screen surface.
std::vector<uint16_t> LibraryCopy(SDL_Surface* sheet, Kind kind, const Copy& c) {
  SDL_Surface* target = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
  std::vector<uint16_t> pixels = Background();
  for (int y = 0; y < 240; ++y)
    std::memcpy(static_cast<Uint8*>(target->pixels) + y * target->pitch, &pixels[y * 320], 640);
  if (kind != Kind::kBackground)
    SDL_SetColorKey(sheet, SDL_SRCCOLORKEY | SDL_RLEACCEL, SDL_MapRGB(sheet->format, 255, 0, 255));
  SDL_Rect src, dst;
  if (kind == Kind::kSprite) {
    src = SDL_Rect{static_cast<Sint16>(c.sx), static_cast<Sint16>(c.sy), static_cast<Uint16>(c.w),
                   static_cast<Uint16>(c.h)};
  } else {
    src = SDL_Rect{0, 0, 480, 272};
  }
  dst = SDL_Rect{static_cast<Sint16>(c.x), static_cast<Sint16>(c.y), 0, 0};
  SDL_UpperBlit(sheet, &src, target, &dst);
  for (int y = 0; y < 240; ++y)
    std::memcpy(&pixels[y * 320], static_cast<Uint8*>(target->pixels) + y * target->pitch, 640);
  SDL_FreeSurface(target);
  return pixels;
}

// The game's copy of the picture made from the sheet.
std::vector<uint16_t> GameCopy(Picture* picture, Kind kind, const Copy& c) {
  std::vector<uint16_t> pixels = Background();
  std::copy(pixels.begin(), pixels.end(), screen->pixels);
  switch (kind) {
    case Kind::kSprite: DrawSprite(picture, c.x, c.y, c.w, c.h, c.sx, c.sy); break;
    case Kind::kBackground: DrawBg(picture, c.x, c.y, 0); break;
    case Kind::kKeyedBackground: DrawBg(picture, c.x, c.y, 1); break;
  }
  return std::vector<uint16_t>(screen->pixels, screen->pixels + kScreenWidth * kScreenHeight);
}

void ExpectSameCopies(SDL_Surface* sheet, Picture* picture, const std::string& what) {
  // Unkeyed first: the key, once set, stays on both.
  for (Kind kind : {Kind::kBackground, Kind::kSprite, Kind::kKeyedBackground}) {
    for (const Copy& c : Copies()) {
      if (kind != Kind::kSprite && (c.w != 64 || c.h != 48)) continue;  // backgrounds: the table's positions
      ASSERT_EQ(LibraryCopy(sheet, kind, c), GameCopy(picture, kind, c))
          << what << ": "
          << (kind == Kind::kSprite       ? "sprite"
              : kind == Kind::kBackground ? "background"
                                          : "keyed background")
          << " at " << c.x << "," << c.y << " size " << c.w << "x" << c.h << " from " << c.sx << "," << c.sy;
    }
  }
}

class SheetCopy : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override { ASSERT_TRUE(VideoUp()); }
};

TEST_P(SheetCopy, EveryCopyMatchesTheLibrarysCopyOfTheSheet) {
  SDL_Surface* sheet = MakeSheet(GetParam(), 67, 49, 1);  // odd sizes: rows padded
  ASSERT_NE(sheet, nullptr) << SDL_GetError();
  Error error;
  Picture* picture = PictureFromSurface(sheet, &error);
  ASSERT_NE(picture, nullptr) << error.text;
  ExpectSameCopies(sheet, picture, GetParam().name);
  FreePicture(picture);
  SDL_FreeSurface(sheet);
}

// The same sheet written to a BMP file and loaded as the game loads its files,
// against the library's copy of the file as the library loads it.
TEST_P(SheetCopy, APictureLoadedFromItsFileMatchesTheLibrary) {
  SDL_Surface* made = MakeSheet(GetParam(), 51, 37, 2);
  ASSERT_NE(made, nullptr) << SDL_GetError();
  char path[] = "/tmp/kz_sheet_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(SDL_SaveBMP(made, path), 0) << SDL_GetError();
  SDL_FreeSurface(made);
  SDL_Surface* sheet = SDL_LoadBMP(path);
  Error error;
  Picture* picture = Machine().load_picture(path, &error);
  unlink(path);
  ASSERT_NE(sheet, nullptr) << SDL_GetError();
  ASSERT_NE(picture, nullptr) << error.text;
  ExpectSameCopies(sheet, picture, std::string(GetParam().name) + " from a file");
  FreePicture(picture);
  SDL_FreeSurface(sheet);
}

INSTANTIATE_TEST_SUITE_P(Depths, SheetCopy, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

// Screenshots, exported frames and the browser's pictures widen the screen's
// pixels themselves; every value must come out as the library's own.
TEST(Widen, EveryScreenPixelAsTheLibraryWidensIt) {
  ASSERT_TRUE(VideoUp());
  SDL_PixelFormat* format = SDL_GetVideoSurface()->format;
  ASSERT_EQ(format->BitsPerPixel, 16);
  int wrong = 0;
  for (unsigned v = 0; v <= 0xffff; ++v) {
    uint8_t ours[3], theirs[3];
    WidenPixel(static_cast<uint16_t>(v), ours);
    SDL_GetRGB(v, format, &theirs[0], &theirs[1], &theirs[2]);
    if (std::memcmp(ours, theirs, 3) != 0 && ++wrong <= 5) ADD_FAILURE() << "pixel " << v;
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
