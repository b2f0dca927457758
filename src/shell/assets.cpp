#include "shell/assets.h"

#include <cstdio>

Picture *Sprites, *title, *font9, *font24, *Clear, *Explo, *Gameover;
Sound *sfx_move, *sfx_select, *sfx_shoot00, *sfx_shoot01, *sfx_hit, *sfx_artifice, *sfx_oneup, *sfx_okay, *sfx_ohno;
Music *music_menu, *music_ingame, *music_clear, *music_begin, *music_gameover;

namespace {

enum class Loader { kPicture, kSound, kMusic };

struct AssetRow {
  const char* progress;
  const char* path;
  Loader loader;
  const char* name;
  void* handle;               // address of the global
  int min_width, min_height;  // the smallest picture the layouts fit in
};

const AssetRow kAssets[kAssetCount] = {
    {"  0%", "gfx/sprites.bmp", Loader::kPicture, "Sprites", &Sprites, 448, 288},
    {"  2%", "gfx/title.bmp", Loader::kPicture, "title", &title, 0, 0},
    {"  4%", "gfx/font9.bmp", Loader::kPicture, "font9", &font9, 144, 108},
    {"  6%", "gfx/font25.bmp", Loader::kPicture, "font24", &font24, 250, 30},
    {"  8%", "gfx/clear.bmp", Loader::kPicture, "Clear", &Clear, 0, 0},
    {"  10%", "gfx/explosion.bmp", Loader::kPicture, "Explo", &Explo, 512, 336},
    {"  12%", "gfx/gameover.bmp", Loader::kPicture, "Gameover", &Gameover, 224, 128},
    {"  14%", "sfx/move.wav", Loader::kSound, "sfx_move", &sfx_move, 0, 0},
    {"  16%", "sfx/select.wav", Loader::kSound, "sfx_select", &sfx_select, 0, 0},
    {"  18%", "sfx/shoot00.wav", Loader::kSound, "sfx_shoot00", &sfx_shoot00, 0, 0},
    {"  20%", "sfx/shoot01.wav", Loader::kSound, "sfx_shoot01", &sfx_shoot01, 0, 0},
    {"  22%", "sfx/hit.wav", Loader::kSound, "sfx_hit", &sfx_hit, 0, 0},
    {"  24%", "sfx/artifice.wav", Loader::kSound, "sfx_artifice", &sfx_artifice, 0, 0},
    {"  26%", "sfx/oneup.wav", Loader::kSound, "sfx_oneup", &sfx_oneup, 0, 0},
    {"  28%", "sfx/okay.wav", Loader::kSound, "sfx_okay", &sfx_okay, 0, 0},
    {"  30%", "sfx/ohno.wav", Loader::kSound, "sfx_ohno", &sfx_ohno, 0, 0},
    {"  40%", "sfx/music_menu.ogg", Loader::kMusic, "music_menu", &music_menu, 0, 0},
    {"  60%", "sfx/music_ingame.ogg", Loader::kMusic, "music_ingame", &music_ingame, 0, 0},
    {"  80%", "sfx/clear.ogg", Loader::kMusic, "music_clear", &music_clear, 0, 0},
    {"  90%", "sfx/begin.ogg", Loader::kMusic, "music_begin", &music_begin, 0, 0},
    // Kept on purpose: 100 % before the last file loads (NOT-BUGS.md).
    {"  100%", "sfx/gameover.ogg", Loader::kMusic, "music_gameover", &music_gameover, 0, 0},
};

}  // namespace

bool LoadAssets(char* message, int message_size) {
  for (const AssetRow& row : kAssets) {
    std::fputs(row.progress, stdout);
    switch (row.loader) {
      case Loader::kPicture: {
        Picture* p = LoadPicture(row.path);
        *static_cast<Picture**>(row.handle) = p;
        if (p && (PictureWidth(p) < row.min_width || PictureHeight(p) < row.min_height)) {
          std::snprintf(message, message_size, "%s is %d x %d pixels, smaller than the %d x %d its layout needs",
                        row.path, PictureWidth(p), PictureHeight(p), row.min_width, row.min_height);
          return false;
        }
        if (!p) {
          std::snprintf(message, message_size, "cannot load %s: %s", row.path, PlatformError());
          return false;
        }
        break;
      }
      case Loader::kSound: {
        Sound* s = LoadSound(row.path, row.name);
        *static_cast<Sound**>(row.handle) = s;
        if (!s) {
          std::snprintf(message, message_size, "cannot load %s: %s", row.path, PlatformError());
          return false;
        }
        break;
      }
      case Loader::kMusic: {
        Music* mu = LoadMusic(row.path, row.name);
        *static_cast<Music**>(row.handle) = mu;
        if (!mu) {
          std::snprintf(message, message_size, "cannot load %s: %s", row.path, PlatformError());
          return false;
        }
        break;
      }
    }
  }
  return true;
}

int SoundFiles(SoundFile* files, int max) {
  int count = 0;
  for (const AssetRow& row : kAssets) {
    if (row.loader != Loader::kPicture && count < max)
      files[count++] = {row.path, row.name, row.loader == Loader::kMusic};
  }
  return count;
}

void FreeAssets() {
  // Music is halted by the caller first; then pictures, music, sounds.
  Picture** pictures[] = {&Sprites, &title, &font9, &font24, &Clear, &Explo, &Gameover};
  for (Picture** p : pictures) {
    FreePicture(*p);
    *p = nullptr;
  }
  Music** musics[] = {&music_menu, &music_ingame, &music_clear, &music_begin, &music_gameover};
  for (Music** mu : musics) {
    FreeMusic(*mu);
    *mu = nullptr;
  }
  Sound** sounds[] = {&sfx_move,     &sfx_select, &sfx_shoot00, &sfx_shoot01, &sfx_hit,
                      &sfx_artifice, &sfx_oneup,  &sfx_okay,    &sfx_ohno};
  for (Sound** s : sounds) {
    FreeSound(*s);
    *s = nullptr;
  }
}
