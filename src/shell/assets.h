// The game's 21 asset files and their globals.
#pragma once

#include "draw/platform.h"

extern Picture *Sprites, *title, *font9, *font24, *Clear, *Explo, *Gameover;
extern Sound *sfx_move, *sfx_select, *sfx_shoot00, *sfx_shoot01, *sfx_hit, *sfx_artifice, *sfx_oneup, *sfx_okay,
    *sfx_ohno;
extern Music *music_menu, *music_ingame, *music_clear, *music_begin, *music_gameover;

constexpr int kAssetCount = 21;

// Loads every asset from the working directory in the fixed order, printing
// the progress count before each. On failure returns false with a one-line
// message ("cannot load PATH: reason" or a size complaint) in message.
bool LoadAssets(char *message, int message_size);
// Frees every asset that was loaded, in the fixed order.
void FreeAssets();
// The sound files, effects and music, in load order, with the names the
// mixer requests carry: the mixer of exported runs reads them itself.
struct SoundFile {
  const char *path;
  const char *name;
  bool music;
};
int SoundFiles(SoundFile *files, int max);
