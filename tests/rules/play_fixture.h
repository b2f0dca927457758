// Shared set-up for the play-field tests: the game's files made once by the
// memory machine for the whole test program, and a fresh game (world 1 just
// set up, nothing pressed, no explosions, no sounds) before every test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "draw/audio.h"
#include "draw/input.h"
#include "drawing.h"
#include "effects/explosion.h"
#include "play/world.h"
#include "shell/state.h"
#include "support/memory_backend.h"

// The game's files, made in memory once for the test program.
class GameAssetsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(LoadMemoryAssets()); }
};

inline ::testing::Environment* const kGameAssetsEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameAssetsEnvironment);

// A new game at the first frame of world 1: the state 0 reset and world set-up
// as a game starts them, the ship marker refreshed, every explosion, sound
// and button cleared.
class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&play, 0, sizeof play);
    NewGameReset(play);
    play.respawn_timer = 200;
    play.world_cleared = 0;
    play.clear_timer = 250;
    play.intro_timer = 250;
    play.over_timer = 60;
    InitWorld(play);
    Sprite[0].x = 144;
    Sprite[0].y = 192;
    play_menu = play_ingame = play_clear = play_sound = play_ohno = play_okay = 1;
    play_ingame = 0;
    old_key = 0;
    old_start = 0;
    draw = 0;
    gamestate = kStatePlay;
    InitExplosion();
    SetButtons(0);
    ClearAudioLog();
  }

  static void Hold(std::initializer_list<int> buttons) {
    uint32_t mask = 0;
    for (int b : buttons) mask |= 1u << b;
    SetButtons(mask);
  }

  // The mixer requests since the last ClearAudioLog, in the trace's words.
  static std::vector<std::string> Audio() {
    std::vector<std::string> out;
    for (int i = 0; i < AudioLogCount(); ++i) {
      const AudioRequest& a = AudioLogEntry(i);
      if (!a.name) {
        out.push_back("halt");
      } else if (a.loops == kIsSound) {
        out.push_back(a.name);
      } else {
        out.push_back(std::string(a.name) + ":" + std::to_string(a.loops));
      }
    }
    return out;
  }

  static int CountAudio(const std::string& name) {
    int n = 0;
    for (const std::string& a : Audio()) n += a == name;
    return n;
  }

  // The playing explosions as (x, y, kind), in slot order.
  static std::vector<std::tuple<int, int, int>> Explosions() {
    std::vector<std::tuple<int, int, int>> out;
    for (const ExplosionSlot& e : explosion) {
      if (e.active == 1) out.emplace_back(e.x, e.y, e.kind);
    }
    return out;
  }

  // Empties the grid window, then sets the listed cells.
  static void SetGrid(std::initializer_list<std::pair<int, int>> cells) {
    for (int c = 0; c < play.cols; ++c) {
      for (int r = 0; r < play.rows; ++r) Cell(play, c, r) = 0;
    }
    for (auto [c, r] : cells) Cell(play, c, r) = 1;
    play.alive = static_cast<int>(cells.size());
  }
};
