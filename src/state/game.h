// The whole running game in one record: the game in progress, the state
// machine and its latches, the animation records, the explosion pool, the
// stars, the title visit, the inputs the clock and the random numbers come
// from, and the handles of the 21 assets. Nothing else of the game changes
// from pass to pass, so copying `game` and copying it back restores the game
// (HACKING.md lists what a replay needs beside it).
//
// The game's own names (`play`, `gamestate`, `Sprite`, `explosion`, `Ship`,
// ...) stay usable: each is a reference to its member of `game`.
#pragma once

#include <cstdint>

#include "state/play_context.h"
#include "state/random.h"

// Handles of the asset files; what they hold is the drawing layer's business.
struct Picture;
struct Sound;
struct Music;

enum GameState : int {
  kStateTitle = 0,
  kStatePlay = 1,
  kStateWorldClear = 2,
  kStateNextWorld = 3,
  kStateGameOver = 4,
};

// The ship's drawn position: element 0 of Sprite is the ship marker.
struct SpritePos {
  int32_t x, y;
};

// A strip animated by the millisecond clock; one record per kind of object.
struct AnimState {
  int32_t last_tick;  // clock at the last frame advance
  int32_t frame_no;   // frame the next call draws
};

// One slot of the explosion pool.
struct ExplosionSlot {
  int32_t x, y;       // top-left corner on the screen
  int32_t dx, dy;     // added to x and y at every update
  int32_t kind;       // 1 ... 4
  int32_t active;     // 1 while playing
  int32_t last_tick;  // clock at the last frame advance
  int32_t frame_no;   // frames 1 ... count are drawn
};
constexpr int kExplosionSlots = 100;

// What one visit of the title shows.
struct TitleView {
  int selected;  // 1 PLAY, 2 CREDIT, 3 EXIT
  int cursor_y;
  int credit_on;  // the credit line scrolls
  int credit_x;
};

constexpr int kStarColumns = 320;

struct Game {
  // The game in progress and the ship marker.
  PlayContext play{};
  SpritePos Sprite[1]{};

  // The state machine, the one-shot audio latches (armed from the start),
  // the press latches and the blink counter.
  int gamestate = kStateTitle;
  int play_menu = 1, play_ingame = 1, play_clear = 1, play_sound = 1, play_ohno = 1, play_okay = 1;
  int old_key = 0, old_start = 0, draw = 0;

  // The title visit, the animation records, the explosion pool, the stars
  // with their shared column counter, and the sheet line of the monster
  // being drawn.
  TitleView title_view{};
  AnimState Ship{}, Monster{}, Player_Shoot{}, Monster_Shoot{}, Artifice{};
  ExplosionSlot explosion[kExplosionSlots]{};
  int32_t stars[kStarColumns]{};
  int m = 0;
  int frame = 0;

  // The inputs: the button snapshot of this pass (bit n = button n), the
  // presents so far (the clock follows them) and where the game stands in
  // its random sequence.
  uint32_t buttons = 0;
  long long presents = 0;
  // Kept on purpose: always from seed 1, so every run is the same game for
  // the same buttons (NOT-BUGS.md).
  RandomState random_state = RandomStart(1);

  // The asset handles, set once at start-up.
  Picture *Sprites = nullptr, *title = nullptr, *font9 = nullptr, *font24 = nullptr, *Clear = nullptr, *Explo = nullptr,
          *Gameover = nullptr;
  Sound *sfx_move = nullptr, *sfx_select = nullptr, *sfx_shoot00 = nullptr, *sfx_shoot01 = nullptr, *sfx_hit = nullptr,
        *sfx_artifice = nullptr, *sfx_oneup = nullptr, *sfx_okay = nullptr, *sfx_ohno = nullptr;
  Music *music_menu = nullptr, *music_ingame = nullptr, *music_clear = nullptr, *music_begin = nullptr,
        *music_gameover = nullptr;
};

// The one running game.
extern Game game;

inline PlayContext& play = game.play;
inline SpritePos (&Sprite)[1] = game.Sprite;
inline int& gamestate = game.gamestate;
inline int& play_menu = game.play_menu;
inline int& play_ingame = game.play_ingame;
inline int& play_clear = game.play_clear;
inline int& play_sound = game.play_sound;
inline int& play_ohno = game.play_ohno;
inline int& play_okay = game.play_okay;
inline int& old_key = game.old_key;
inline int& old_start = game.old_start;
inline int& draw = game.draw;
inline TitleView& title_view = game.title_view;
inline AnimState& Ship = game.Ship;
inline AnimState& Monster = game.Monster;
inline AnimState& Player_Shoot = game.Player_Shoot;
inline AnimState& Monster_Shoot = game.Monster_Shoot;
inline AnimState& Artifice = game.Artifice;
inline ExplosionSlot (&explosion)[kExplosionSlots] = game.explosion;
inline int32_t (&stars)[kStarColumns] = game.stars;
inline int& m = game.m;
inline int& frame = game.frame;
inline RandomState& random_state = game.random_state;

inline Picture*& Sprites = game.Sprites;
inline Picture*& title = game.title;
inline Picture*& font9 = game.font9;
inline Picture*& font24 = game.font24;
inline Picture*& Clear = game.Clear;
inline Picture*& Explo = game.Explo;
inline Picture*& Gameover = game.Gameover;
inline Sound*& sfx_move = game.sfx_move;
inline Sound*& sfx_select = game.sfx_select;
inline Sound*& sfx_shoot00 = game.sfx_shoot00;
inline Sound*& sfx_shoot01 = game.sfx_shoot01;
inline Sound*& sfx_hit = game.sfx_hit;
inline Sound*& sfx_artifice = game.sfx_artifice;
inline Sound*& sfx_oneup = game.sfx_oneup;
inline Sound*& sfx_okay = game.sfx_okay;
inline Sound*& sfx_ohno = game.sfx_ohno;
inline Music*& music_menu = game.music_menu;
inline Music*& music_ingame = game.music_ingame;
inline Music*& music_clear = game.music_clear;
inline Music*& music_begin = game.music_begin;
inline Music*& music_gameover = game.music_gameover;
