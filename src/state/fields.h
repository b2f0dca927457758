// The fields of the game record that leave the program: the trace (one JSON
// object per pass, --trace) shows them and the state check of recordings
// ("# check PASS HEX", a hash of them) covers them. Both are generated from
// this one list, in its order, so a new field is added here and nowhere else
// (docs/harness.md's list of the trace's keys is checked against the trace).
//
//   KZ_FIELD(NAME, VALUE, KIND, USE)
//
// NAME is the trace's key; VALUE an expression over `game`; KIND says how the
// value is written into the trace and fed to the check (harness/trace.cpp,
// harness/checksum.cpp):
//   Int        a 32-bit int                Float   a float (%.9g; its bits)
//   Count      a 64-bit count              Ticks   the clock after game.presents
//   Grid       the formation's cells       Text    a string (trace only)
//   Shots, EnemyShots, Explosions  the slots in use in the trace, every slot
//              in the check
//   Anim       an animation record         Stars   the 320 stars (check only)
// USE is where it goes: kTrace (every pass), kTitleTrace (title passes only),
// kCheck, or both.
//
// A few fields come twice, once for the trace and once for the check: the
// two took their orders before they were made from one list, and both are
// read by other programs and other builds (recordings carry their checks),
// so each keeps its own. A field the game adds goes once, with both uses, at
// the end of the part it belongs to.
#pragma once

enum FieldUse : unsigned { kTrace = 1, kTitleTrace = 2, kCheck = 4 };

#define KZ_GAME_FIELDS(KZ_FIELD)                                             \
  KZ_FIELD(ticks, game.presents, Ticks, kTrace)                              \
  KZ_FIELD(rand_calls, game.random_state.draws, Count, kTrace)               \
  KZ_FIELD(gamestate, game.gamestate, Int, kTrace)                           \
  /* the play context */                                                     \
  KZ_FIELD(world, game.play.world, Int, kTrace | kCheck)                     \
  KZ_FIELD(score, game.play.score, Int, kTrace | kCheck)                     \
  KZ_FIELD(lives, game.play.lives, Int, kTrace | kCheck)                     \
  KZ_FIELD(bonus_lives, game.play.bonus_lives, Int, kTrace | kCheck)         \
  KZ_FIELD(grid, game.play, Grid, kTrace | kCheck)                           \
  KZ_FIELD(cols, game.play.cols, Int, kTrace | kCheck)                       \
  KZ_FIELD(rows, game.play.rows, Int, kTrace | kCheck)                       \
  KZ_FIELD(alive, game.play.alive, Int, kTrace | kCheck)                     \
  KZ_FIELD(form_x, game.play.form_x, Int, kTrace | kCheck)                   \
  KZ_FIELD(form_y, game.play.form_y, Int, kTrace | kCheck)                   \
  KZ_FIELD(form_dir, game.play.form_dir, Int, kTrace | kCheck)               \
  KZ_FIELD(march_tick, game.play.march_tick, Int, kTrace | kCheck)           \
  KZ_FIELD(march_speed, game.play.march_speed, Int, kTrace | kCheck)         \
  KZ_FIELD(grid_min_col, game.play.grid_min_col, Int, kTrace | kCheck)       \
  KZ_FIELD(grid_min_row, game.play.grid_min_row, Int, kTrace | kCheck)       \
  KZ_FIELD(grid_max_col, game.play.grid_max_col, Int, kTrace | kCheck)       \
  KZ_FIELD(grid_max_row, game.play.grid_max_row, Int, kTrace | kCheck)       \
  KZ_FIELD(ship_x, game.play.ship_x, Float, kTrace | kCheck)                 \
  KZ_FIELD(ship_vx, game.play.ship_vx, Float, kTrace | kCheck)               \
  KZ_FIELD(ship_dead, game.play.ship_dead, Int, kTrace | kCheck)             \
  KZ_FIELD(respawn_timer, game.play.respawn_timer, Int, kTrace | kCheck)     \
  KZ_FIELD(landed, game.play.landed, Int, kTrace | kCheck)                   \
  KZ_FIELD(shots, game.play.shots, Shots, kTrace | kCheck)                   \
  KZ_FIELD(max_shots, game.play.max_shots, Int, kTrace | kCheck)             \
  KZ_FIELD(rapid_fire, game.play.rapid_fire, Int, kTrace | kCheck)           \
  KZ_FIELD(shot_tick, game.play.shot_tick, Int, kTrace | kCheck)             \
  KZ_FIELD(enemy_shots, game.play.enemy_shots, EnemyShots, kTrace | kCheck)  \
  KZ_FIELD(max_enemy_shots, game.play.max_enemy_shots, Int, kTrace | kCheck) \
  KZ_FIELD(enemy_fire_rate, game.play.enemy_fire_rate, Int, kTrace | kCheck) \
  KZ_FIELD(world_cleared, game.play.world_cleared, Int, kTrace | kCheck)     \
  KZ_FIELD(clear_timer, game.play.clear_timer, Int, kTrace | kCheck)         \
  KZ_FIELD(intro_timer, game.play.intro_timer, Int, kTrace | kCheck)         \
  KZ_FIELD(over_timer, game.play.over_timer, Int, kTrace | kCheck)           \
  /* scratch for the status line, rewritten before every use: not checked */ \
  KZ_FIELD(text_buf, game.play.text_buf, Text, kTrace)                       \
  /* the state machine, its latches and the ship marker */                   \
  KZ_FIELD(gamestate, game.gamestate, Int, kCheck)                           \
  KZ_FIELD(marker_x, game.Sprite[0].x, Int, kTrace)                          \
  KZ_FIELD(marker_y, game.Sprite[0].y, Int, kTrace)                          \
  KZ_FIELD(play_menu, game.play_menu, Int, kTrace | kCheck)                  \
  KZ_FIELD(play_ingame, game.play_ingame, Int, kTrace | kCheck)              \
  KZ_FIELD(play_clear, game.play_clear, Int, kTrace | kCheck)                \
  KZ_FIELD(play_sound, game.play_sound, Int, kTrace | kCheck)                \
  KZ_FIELD(play_ohno, game.play_ohno, Int, kTrace | kCheck)                  \
  KZ_FIELD(play_okay, game.play_okay, Int, kTrace | kCheck)                  \
  KZ_FIELD(old_key, game.old_key, Int, kTrace | kCheck)                      \
  KZ_FIELD(old_start, game.old_start, Int, kTrace | kCheck)                  \
  KZ_FIELD(draw, game.draw, Int, kTrace | kCheck)                            \
  KZ_FIELD(marker_x, game.Sprite[0].x, Int, kCheck)                          \
  KZ_FIELD(marker_y, game.Sprite[0].y, Int, kCheck)                          \
  /* the title visit */                                                      \
  KZ_FIELD(selected, game.title_view.selected, Int, kTitleTrace | kCheck)    \
  KZ_FIELD(cursor_y, game.title_view.cursor_y, Int, kCheck)                  \
  KZ_FIELD(credit_on, game.title_view.credit_on, Int, kCheck)                \
  KZ_FIELD(credit_x, game.title_view.credit_x, Int, kTitleTrace | kCheck)    \
  KZ_FIELD(credit_on, game.title_view.credit_on, Int, kTitleTrace)           \
  /* the animation records, the explosion pool and the stars */              \
  KZ_FIELD(Ship, game.Ship, Anim, kCheck)                                    \
  KZ_FIELD(Monster, game.Monster, Anim, kCheck)                              \
  KZ_FIELD(Player_Shoot, game.Player_Shoot, Anim, kCheck)                    \
  KZ_FIELD(Monster_Shoot, game.Monster_Shoot, Anim, kCheck)                  \
  KZ_FIELD(Artifice, game.Artifice, Anim, kCheck)                            \
  KZ_FIELD(explosions, game.explosion, Explosions, kTrace | kCheck)          \
  KZ_FIELD(stars, game.stars, Stars, kCheck)                                 \
  KZ_FIELD(m, game.m, Int, kCheck)                                           \
  /* the inputs: random numbers drawn, presents, the clock */                \
  KZ_FIELD(rand_calls, game.random_state.draws, Count, kCheck)               \
  KZ_FIELD(presents, game.presents, Count, kCheck)                           \
  KZ_FIELD(ticks, game.presents, Ticks, kCheck)
