// Google Benchmark: the parts of one busy play pass, measured in the game's
// own code with the headless platform: the drawing of a play frame with the
// largest formation, every shot slot in use and 30 explosions; the logic of
// a play frame; and the present (the flip through the SDL layer). The
// drawing is also measured with the library's own converter for the sheets.
//
//   build/bench/frame_bench [--benchmark_repetitions=5 ...]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw/blit.h"
#include "draw/input.h"
#include "draw/platform.h"
#include "effects/explosion.h"
#include "effects/starfield.h"
#include "play/enemy_fire.h"
#include "play/formation.h"
#include "play/hits.h"
#include "play/pause.h"
#include "play/play_frame.h"
#include "play/ship.h"
#include "play/world.h"
#include "shell/assets.h"
#include "shell/state.h"

namespace {

void StartGame() {
  PlatformOptions options;
  options.headless = true;
  char cwd[PATH_MAX];
  char message[512];
  if (!PlatformInit(options) || !PlatformOpenScreen() || !getcwd(cwd, sizeof cwd) || chdir(KZ_ASSETS) != 0 ||
      !LoadAssets(message, sizeof message) || chdir(cwd) != 0) {
    std::fprintf(stderr, "frame_bench: cannot start the game: %s\n", PlatformError());
    std::exit(1);
  }
  std::printf("\n");  // after the progress count
  SetStartValues(play);
  init_starfield();
  InitExplosion();
}

// World 25 and later: 8 x 6 monsters, 6 player shots; every enemy shot slot
// in use and 30 explosions of the first three kinds halfway through.
struct Busy {
  PlayContext pc;
  ExplosionSlot pool[kExplosionSlots];
};
Busy g_busy;

void MakeBusy() {
  NewGameReset(play);
  play.world = 25;
  InitWorld(play);
  play.form_y = 40;
  for (int i = 0; i < play.max_shots; ++i) play.shots[i] = PlayerShot{40 + 45 * i, 60 + 20 * i, 1};
  for (int i = 0; i < play.max_enemy_shots; ++i) {
    play.enemy_shots[i] = EnemyShot{static_cast<float>(8 * i), static_cast<float>(100 + (i * 37) % 110), 1.5f, 1};
  }
  const int counts[4] = {0, 8, 7, 8};
  for (int i = 0; i < 30; ++i) {
    int kind = 1 + i % 3;
    CreateExplosion((i * 53) % 300 - 10, (i * 29) % 200, 0, 0, kind, 0);
    explosion[i].frame_no = 1 + i % counts[kind];
    explosion[i].last_tick = GetTicks();  // the clock stands still here: no frame advances
  }
  gamestate = kStatePlay;
  play_ingame = 0;
  g_busy.pc = play;
  std::memcpy(g_busy.pool, explosion, sizeof explosion);
}

void Restore() {
  play = g_busy.pc;
  std::memcpy(explosion, g_busy.pool, sizeof explosion);
  gamestate = kStatePlay;
}

// What the play frame draws: the cleared screen, the stars and the field.
void BM_DrawBusyPlayFrame(benchmark::State& state) {
  Restore();
  for (auto _ : state) {
    ClearScreen(ScreenRGB(0, 0, 0));
    starfield();
    DrawPlayField(play);
  }
}
BENCHMARK(BM_DrawBusyPlayFrame);

// The steps of a play frame before and after its drawing, with RIGHT and
// fire held, from the same busy state every time.
void BM_PlayFrameLogic(benchmark::State& state) {
  SetButtons((1u << kButtonRight) | (1u << kButtonX));
  for (auto _ : state) {
    Restore();
    PauseCheck(play);
    FireShot(play);
    SteerShip(play);
    MovePlayerShots(play);
    MarchFormation(play);
    EnemyFire(play);
    CheckLanding(play);
    MoveEnemyShots(play);
    HitFormation(play);
    EndPlayFrame(play);
    benchmark::DoNotOptimize(play);
  }
  SetButtons(0);
}
BENCHMARK(BM_PlayFrameLogic);

// The restore alone, to take out of the figure above.
void BM_RestoreBusyState(benchmark::State& state) {
  for (auto _ : state) {
    Restore();
    benchmark::DoNotOptimize(play);
  }
}
BENCHMARK(BM_RestoreBusyState);

// Showing the finished screen (SDL_Flip through the SDL layer, headless).
void BM_FlipScreen(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FlipScreen());
}
BENCHMARK(BM_FlipScreen);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  StartGame();
  MakeBusy();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
