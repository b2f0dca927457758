// The millisecond clock is a 32-bit value and wraps after about 24.8 days of
// play (at the locked 60 passes a second). Animations, explosions and
// fireworks compare clock readings in wrapping 32-bit arithmetic: across the
// wrap the results are the wrapped ones, and (in the sanitized build) no
// step of the arithmetic is undefined. The clock is driven to the wrap by
// counting presents, so this runs in a process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "draw/anim.h"
#include "draw/backend.h"
#include "draw/input.h"
#include "effects/explosion.h"
#include "screens/between_worlds.h"
#include "shell/assets.h"
#include "shell/state.h"

namespace {

class ClockWrap : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BackendOptions options;
    options.headless = true;
    UseBackend(BuiltInBackend());
    Error error;
    ASSERT_TRUE(Machine().init(options, &error) && Machine().open_screen(&error)) << error.text;
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd) && chdir(KZ_ASSETS) == 0);
    ASSERT_TRUE(LoadAssets(&error)) << error.text;
    ASSERT_EQ(chdir(cwd), 0);
    // On to 2 seconds before the clock passes INT_MAX.
    while (GetTicks() < INT_MAX - 2000) CountPresent();
  }
};

long long WrapPass() {
  // The next pass whose clock reading is negative after a positive one.
  long long n = PresentCount();
  while (TicksAfter(n) < 0) ++n;
  while (TicksAfter(n) > 0) ++n;
  return n;
}

// An animation whose last advance plus its period runs past INT_MAX: the sum
// wraps to a negative value, so the next call advances at once.
TEST_F(ClockWrap, AnAnimationPeriodRunningPastTheTopWrapsAround) {
  AnimState record{INT_MAX - 50, 3};
  ASSERT_LT(GetTicks(), record.last_tick);
  Draw_animated_sprite(record, Sprites, 0, 0, 32, 160, 14, 125);
  EXPECT_EQ(record.frame_no, 4);
  EXPECT_EQ(record.last_tick, GetTicks());
}

// An explosion started before the wrap plays its frames across it and ends:
// the time since its last frame is a wrapping difference.
TEST_F(ClockWrap, AnExplosionStartedBeforeTheWrapPlaysThroughIt) {
  const long long wrap = WrapPass();
  while (PresentCount() < wrap - 8) CountPresent();
  InitExplosion();
  CreateExplosion(10, 10, 0, 0, 1, 0);
  int frames_seen = 0, last_frame = 0, passes = 0;
  while (explosion[0].active == 1 && passes < 200) {
    MoveDrawExplosion();
    if (explosion[0].frame_no != last_frame && explosion[0].active == 1) ++frames_seen;
    last_frame = explosion[0].frame_no;
    CountPresent();
    ++passes;
  }
  EXPECT_GT(PresentCount(), wrap + 20);
  EXPECT_EQ(explosion[0].active, 0) << "the explosion never ended";
  EXPECT_EQ(frames_seen, 8);
}

// The world-clear fireworks, one every 600 ms, keep their pace across the
// wrap: more than 600 ms since the last is 37 passes.
TEST_F(ClockWrap, FireworksKeepTheirPaceAcrossTheWrap) {
  const long long wrap = WrapPass();
  while (PresentCount() < wrap - 150) CountPresent();
  InitExplosion();
  Artifice.last_tick = GetTicks();
  play.clear_timer = 100000;
  std::vector<long long> fired;
  for (int i = 0; i < 450; ++i) {
    int32_t last = Artifice.last_tick;
    WorldClearScreen(play);
    if (Artifice.last_tick != last) fired.push_back(PresentCount());
    CountPresent();
  }
  ASSERT_GE(fired.size(), 2u);
  EXPECT_LT(fired.front(), wrap);
  EXPECT_GT(fired.back(), wrap + 200);
  for (size_t i = 1; i < fired.size(); ++i) EXPECT_EQ(fired[i] - fired[i - 1], 37) << "at pass " << fired[i];
}

}  // namespace
