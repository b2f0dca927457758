// A computer player for tests: runs the game headless, looks at the play
// context before every pass and answers with the buttons a careful player
// would hold, and records its game in the --record format so that the real
// binary can replay it with --input.
//
//   autoplay --record FILE [--worlds N] [--frames N] [--trace FILE] [--data DIR]
//
// It picks PLAY on the title, then in play keeps clear of falling shots,
// steers to the nearest place from which a shot would hit a monster (the
// formation's march is followed ahead for the shot's flight) and fires
// whenever a shot from where the ship stands would hit. It ends with status 0
// as soon as world N + 1 starts (N worlds cleared), and with status 3 on game
// over or when the frame limit comes first.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "draw/input.h"
#include "harness/harness.h"
#include "shell/options.h"
#include "shell/startup.h"
#include "shell/state.h"

namespace {

int g_worlds = 4;           // worlds to clear
long long g_limit = 40000;  // passes before giving up
uint32_t g_last = 0;        // the buttons of the previous pass

constexpr uint32_t Bit(int button) { return 1u << button; }

bool LiveCell(const PlayContext& pc, int col, int row) { return pc.grid[col * kGridRows + row] != 0; }

struct Bounds {
  int min_col = 9, min_row = 6, max_col = 0, max_row = 0;
  bool any = false;
};

Bounds LiveBounds(const PlayContext& pc) {
  Bounds b;
  for (int c = 0; c < pc.cols; ++c) {
    for (int r = 0; r < pc.rows; ++r) {
      if (!LiveCell(pc, c, r)) continue;
      b.any = true;
      if (c < b.min_col) b.min_col = c;
      if (c > b.max_col) b.max_col = c;
      if (r < b.min_row) b.min_row = r;
      if (r > b.max_row) b.max_row = r;
    }
  }
  return b;
}

// Whether a shot fired this frame at x would hit a monster, following the
// formation's march frame by frame during the flight (kills by other shots
// and speed-ups are not foreseen).
bool ShotWouldHit(const PlayContext& pc, const Bounds& b, int x) {
  int form_x = pc.form_x, form_y = pc.form_y, dir = pc.form_dir, tick = pc.march_tick;
  for (int y = 192 - 3; y >= -16; y -= 3) {
    if (pc.march_speed + tick == 100) {
      if (dir == 1) {
        if (b.max_col * 32 + form_x > 287) {
          form_y += 8;
          dir = -1;
        } else {
          form_x += 16;
        }
      } else if (b.min_col * 32 + form_x > 0) {
        form_x -= 16;
      } else {
        form_y += 8;
        dir = 1;
      }
      tick = 0;
    }
    if (x + 2 >= b.min_col * 32 + form_x && x < b.max_col * 32 + form_x + 15 && y + 6 >= b.min_row * 24 + form_y &&
        y < b.max_row * 24 + form_y + 15) {
      int col = (x - form_x) / 32, row = (y - form_y) / 24;
      if (col >= 0 && col < pc.cols && row >= 0 && row < pc.rows && LiveCell(pc, col, row)) return true;
    }
    tick += 1;
  }
  return false;
}

// Ship positions to keep out of: around every enemy shot that comes down to
// the ship's row within the next frames.
struct Interval {
  float lo, hi;
};
constexpr int kMaxDanger = 64;

int DangerZones(const PlayContext& pc, Interval* out) {
  int n = 0;
  for (int i = 0; i < pc.max_enemy_shots && n < kMaxDanger; ++i) {
    const EnemyShot& s = pc.enemy_shots[i];
    if (!s.active) continue;
    float y = s.y, speed = s.speed;
    int frames = 0;
    while (y <= 180.0f && frames < 200) {
      y = y + speed;
      speed = static_cast<float>(static_cast<double>(speed) + 0.03);
      ++frames;
    }
    if (frames > 45 || y >= 220.0f) continue;
    // Hit when the shot's centre comes within 11 of the ship's centre; the
    // marker lags a frame, so leave room.
    out[n++] = {s.x - 19.0f - 7.0f, s.x + 3.0f + 7.0f};
  }
  return n;
}

bool Safe(float x, const Interval* zones, int n) {
  if (x < 0.0f || x > 288.0f) return false;
  for (int i = 0; i < n; ++i) {
    if (x >= zones[i].lo && x <= zones[i].hi) return false;
  }
  return true;
}

// LEFT, RIGHT or nothing to bring the ship to rest at target.
uint32_t SteerTo(const PlayContext& pc, float target) {
  float d = target - pc.ship_x, v = pc.ship_vx;
  if (std::fabs(d) < 1.5f && std::fabs(v) < 0.5f) return 0;
  uint32_t toward = d > 0 ? Bit(kButtonRight) : Bit(kButtonLeft);
  uint32_t away = d > 0 ? Bit(kButtonLeft) : Bit(kButtonRight);
  float closing = d > 0 ? v : -v;  // speed towards the target
  if (closing <= 0.0f) return toward;
  float braking = closing * closing / 0.8f + closing;
  return braking >= std::fabs(d) ? away : toward;
}

uint32_t PlayButtons(const PlayContext& pc) {
  Bounds b = LiveBounds(pc);
  if (!b.any || pc.ship_dead || pc.landed) return 0;
  Interval zones[kMaxDanger];
  int n = DangerZones(pc, zones);

  uint32_t buttons = 0;
  if (ShotWouldHit(pc, b, static_cast<int>(pc.ship_x + 8.0f))) buttons |= Bit(kButtonX);

  // Out of the way of falling shots first; then to the nearest safe place
  // from which a shot would hit.
  const float here = pc.ship_x;
  float target = here;
  if (!Safe(here, zones, n)) {
    for (int d = 1; d <= 288; ++d) {
      if (Safe(here + d, zones, n)) {
        target = here + d;
        break;
      }
      if (Safe(here - d, zones, n)) {
        target = here - d;
        break;
      }
    }
  } else {
    for (int d = 0; d <= 288; ++d) {
      float right = std::floor(here) + d, left = std::floor(here) - d;
      if (Safe(right, zones, n) && ShotWouldHit(pc, b, static_cast<int>(right + 8.0f))) {
        target = right;
        break;
      }
      if (Safe(left, zones, n) && ShotWouldHit(pc, b, static_cast<int>(left + 8.0f))) {
        target = left;
        break;
      }
    }
  }
  return buttons | SteerTo(pc, target);
}

uint32_t Buttons(long long pass) {
  if (pass > g_limit) {
    std::fprintf(stderr, "autoplay: no %d worlds cleared in %lld passes (world %d)\n", g_worlds, g_limit, play.world);
    Shutdown(3);
  }
  uint32_t buttons = 0;
  switch (gamestate) {
    case kStateTitle:
      // A press needs a release before it on the title.
      buttons = g_last ? 0 : Bit(kButtonStart);
      break;
    case kStatePlay:
      if (play.world > g_worlds) {
        std::printf("autoplay: %d worlds cleared, score %d, lives %d, %lld passes\n", g_worlds, play.score, play.lives,
                    pass - 1);
        Shutdown(0);
      }
      buttons = PlayButtons(play);
      break;
    case kStateGameOver: {
      std::fprintf(stderr, "autoplay: game over in world %d\n", play.world);
      Shutdown(3);
    }
    default: break;
  }
  g_last = buttons;
  return buttons;
}

[[noreturn]] void Fail(const char* message) {
  if (message) std::fprintf(stderr, "autoplay: %s\n", message);
  std::fprintf(stderr,
               "usage: autoplay --record FILE [--worlds N] [--frames N] [--trace FILE] [--data DIR]\n"
               "Plays the game headless until N worlds (default 4) are cleared and records it.\n");
  std::exit(2);
}

long long Number(const char* text, const char* what) {
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || v <= 0) Fail((std::string(what) + " needs a positive number").c_str());
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  options.headless = true;
  options.data = KZ_ASSETS;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") Fail(nullptr);
    if (i + 1 >= argc) Fail(("unknown option or missing value: " + arg).c_str());
    const char* value = argv[++i];
    if (arg == "--record") {
      options.record = value;
    } else if (arg == "--worlds") {
      g_worlds = static_cast<int>(Number(value, "--worlds"));
    } else if (arg == "--frames") {
      g_limit = Number(value, "--frames");
    } else if (arg == "--trace") {
      options.trace = value;
    } else if (arg == "--data") {
      options.data = value;
    } else {
      Fail(("unknown option: " + arg).c_str());
    }
  }
  if (options.record.empty()) Fail("--record is required");
  SetButtonSource(Buttons);
  return RunGame(options);
}
