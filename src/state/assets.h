// The game's 21 asset files, in the order they are loaded: each file's
// handle in the game record, its kind, its path under the data folder, the
// progress text printed just before it is loaded, and for a picture the
// smallest size its layout fits in (state/sheets.h; 0 for none). The loader,
// the asset generator (tools/), the build (which reads the paths from this
// file) and the tests all take the list from here.
//
//   KZ_ASSET(HANDLE, KIND, PATH, PROGRESS, MIN_WIDTH, MIN_HEIGHT)
//
// KIND is Picture (a BMP), Sound (a WAV effect) or Music (an OGG tune). The
// generator makes each file from the source named after its path's stem:
// assets/art for pictures, assets/sound/effects/STEM.txt for a sound,
// assets/sound/music/STEM.txt for a tune.
#pragma once

#include <string_view>

#include "state/sheets.h"

#define KZ_ASSET_FILES(KZ_ASSET)                                                                      \
  KZ_ASSET(Sprites, Picture, "gfx/sprites.bmp", "  0%", sheet::kSprites.w, sheet::kSprites.h)         \
  KZ_ASSET(title, Picture, "gfx/title.bmp", "  2%", 0, 0)                                             \
  KZ_ASSET(font9, Picture, "gfx/font9.bmp", "  4%", sheet::kFont9Sheet.w, sheet::kFont9Sheet.h)       \
  KZ_ASSET(font24, Picture, "gfx/font25.bmp", "  6%", sheet::kFont25Digits.w, sheet::kFont25Digits.h) \
  KZ_ASSET(Clear, Picture, "gfx/clear.bmp", "  8%", 0, 0)                                             \
  KZ_ASSET(Explo, Picture, "gfx/explosion.bmp", "  10%", sheet::kExplosions.w, sheet::kExplosions.h)  \
  KZ_ASSET(Gameover, Picture, "gfx/gameover.bmp", "  12%", sheet::kGameOver.w, sheet::kGameOver.h)    \
  KZ_ASSET(sfx_move, Sound, "sfx/move.wav", "  14%", 0, 0)                                            \
  KZ_ASSET(sfx_select, Sound, "sfx/select.wav", "  16%", 0, 0)                                        \
  KZ_ASSET(sfx_shoot00, Sound, "sfx/shoot00.wav", "  18%", 0, 0)                                      \
  KZ_ASSET(sfx_shoot01, Sound, "sfx/shoot01.wav", "  20%", 0, 0)                                      \
  KZ_ASSET(sfx_hit, Sound, "sfx/hit.wav", "  22%", 0, 0)                                              \
  KZ_ASSET(sfx_artifice, Sound, "sfx/artifice.wav", "  24%", 0, 0)                                    \
  KZ_ASSET(sfx_oneup, Sound, "sfx/oneup.wav", "  26%", 0, 0)                                          \
  KZ_ASSET(sfx_okay, Sound, "sfx/okay.wav", "  28%", 0, 0)                                            \
  KZ_ASSET(sfx_ohno, Sound, "sfx/ohno.wav", "  30%", 0, 0)                                            \
  KZ_ASSET(music_menu, Music, "sfx/music_menu.ogg", "  40%", 0, 0)                                    \
  KZ_ASSET(music_ingame, Music, "sfx/music_ingame.ogg", "  60%", 0, 0)                                \
  KZ_ASSET(music_clear, Music, "sfx/clear.ogg", "  80%", 0, 0)                                        \
  KZ_ASSET(music_begin, Music, "sfx/begin.ogg", "  90%", 0, 0)                                        \
  /* Kept on purpose: 100 % before the last file loads (NOT-BUGS.md). */                              \
  KZ_ASSET(music_gameover, Music, "sfx/gameover.ogg", "  100%", 0, 0)

enum class AssetKind { Picture, Sound, Music };

// One row of the list, for code that walks it (the handles are the game
// record's; see the loader).
struct AssetInfo {
  const char* handle;  // the global's name, as the trace's audio requests name sounds
  AssetKind kind;
  const char* path;
  const char* progress;
  int min_width, min_height;
};

constexpr AssetInfo kAssetList[] = {
#define KZ_ASSET(HANDLE, KIND, PATH, PROGRESS, MIN_W, MIN_H) \
  AssetInfo{#HANDLE, AssetKind::KIND, PATH, PROGRESS, MIN_W, MIN_H},
    KZ_ASSET_FILES(KZ_ASSET)
#undef KZ_ASSET
};
constexpr int kAssetCount = sizeof kAssetList / sizeof kAssetList[0];
static_assert(kAssetCount == 21, "the game has 21 asset files");

// The row of the file whose handle has this name.
constexpr const AssetInfo& AssetOf(std::string_view handle) {
  for (const AssetInfo& a : kAssetList) {
    if (handle == a.handle) return a;
  }
  return kAssetList[0];
}
