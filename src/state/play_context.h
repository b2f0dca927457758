// The record of the game in progress.
#pragma once

#include <cstdint>

struct PlayerShot {
  int32_t x, y;
  int32_t active;
};

struct EnemyShot {
  float x, y;
  float speed;  // pixels per frame, downward
  int32_t active;
};

constexpr int kGridCols = 13;
constexpr int kGridRows = 9;
constexpr int kPlayerShotSlots = 50;
constexpr int kEnemyShotSlots = 40;

struct PlayContext {
  // progress
  int32_t world;
  int32_t score;
  int32_t lives;
  int32_t bonus_lives;
  // formation; cell (col, row) is grid[col * 9 + row]
  uint8_t grid[kGridCols * kGridRows];
  int32_t cols, rows;
  int32_t alive;
  int32_t form_x, form_y;
  int32_t form_dir;
  int32_t march_tick, march_speed;
  int32_t grid_min_col, grid_min_row, grid_max_col, grid_max_row;
  // ship and player shots
  float ship_x;
  float ship_vx;
  int32_t ship_dead;
  int32_t respawn_timer;
  int32_t landed;
  PlayerShot shots[kPlayerShotSlots];
  int32_t max_shots;
  int32_t rapid_fire;
  int32_t shot_tick;
  // enemy shots
  EnemyShot enemy_shots[kEnemyShotSlots];
  int32_t max_enemy_shots;
  int32_t enemy_fire_rate;
  // screens between worlds
  int32_t world_cleared;
  int32_t clear_timer;
  int32_t intro_timer;
  int32_t over_timer;
  // scratch for the status line
  char text_buf[256];
};

inline uint8_t& Cell(PlayContext& pc, int col, int row) { return pc.grid[col * kGridRows + row]; }
