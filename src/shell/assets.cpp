#include "shell/assets.h"

#include <cstdio>

#include "draw/backend.h"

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

bool LoadAssets(Error* error) {
  const Backend& machine = Machine();
  for (const AssetRow& row : kAssets) {
    std::fputs(row.progress, stdout);
    Error reason;
    switch (row.loader) {
      case Loader::kPicture: {
        Picture* p = machine.load_picture(row.path, &reason);
        *static_cast<Picture**>(row.handle) = p;
        if (p && (PictureWidth(p) < row.min_width || PictureHeight(p) < row.min_height)) {
          return Fail(error, "%s is %d x %d pixels, smaller than the %d x %d its layout needs", row.path,
                      PictureWidth(p), PictureHeight(p), row.min_width, row.min_height);
        }
        if (!p) return Fail(error, "cannot load %s: %s", row.path, reason.text);
        break;
      }
      case Loader::kSound: {
        void* device = nullptr;
        if (!machine.load_sound(row.path, &device, &reason)) {
          return Fail(error, "cannot load %s: %s", row.path, reason.text);
        }
        Sound* s = NewSound(row.name, device);
        *static_cast<Sound**>(row.handle) = s;
        if (!s) {
          if (device) machine.free_sound(device);
          return Fail(error, "cannot load %s: too many sounds", row.path);
        }
        break;
      }
      case Loader::kMusic: {
        void* device = nullptr;
        if (!machine.load_music(row.path, &device, &reason)) {
          return Fail(error, "cannot load %s: %s", row.path, reason.text);
        }
        Music* mu = NewMusic(row.name, device);
        *static_cast<Music**>(row.handle) = mu;
        if (!mu) {
          if (device) machine.free_music(device);
          return Fail(error, "cannot load %s: too many music pieces", row.path);
        }
        break;
      }
    }
  }
  return true;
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
