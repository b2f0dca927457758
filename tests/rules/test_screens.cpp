// The screens between worlds, driven frame by frame on the game's own
// pictures: world clear with its fireworks, the next-world announcement and
// set-up, and the game-over screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "draw/anim.h"
#include "draw/audio.h"
#include "draw/input.h"
#include "drawing.h"
#include "effects/explosion.h"
#include "effects/starfield.h"
#include "play/formation.h"
#include "play/world.h"
#include "screens/between_worlds.h"
#include "shell/state.h"
#include "support/memory_backend.h"

namespace {

// Runs one screen handler at a time on a context of its own, pc. The game state, explosions, stars
// and sound flags are globals shared with other tests, so SetUp and the tests have to put them in
// a known state.
class ScreensTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    ASSERT_TRUE(LoadMemoryAssets());
    std::memset(explosion, 0, sizeof explosion);
    std::memset(&pc, 0, sizeof pc);
    NewGameReset(pc);
    // Full timers, so that a test which sets none of them itself sees the screen run its whole
    // length.
    pc.respawn_timer = 200;
    pc.clear_timer = 250;
    pc.intro_timer = 250;
    pc.over_timer = 60;
    // All flags start at 1, which is also what the tests expect of the flags they check when a
    // screen hands over to the next state.
    play_menu = play_ingame = play_clear = play_sound = play_ohno = play_okay = 1;
    // The game-over caption blinks by this counter, so its first cycle can be counted only from a
    // known start.
    draw = 0;
    ClearAudioLog();
  }
  void TearDown() override { std::memset(explosion, 0, sizeof explosion); }

  // One frame of a screen followed by its present; returns the mixer
  // requests it made ("name:loops", "name" for a sound, "halt").
  std::vector<std::string> Frame(void (*handler)(PlayContext&)) {
    // This is repeated for each frame because starfield() moves every star down by 1 to 3 rows per
    // call, which would soon bring them into the compared regions.
    for (int32_t& s : stars) s = 0;  // stars only on row 0, out of the way
    // Emptied before the handler runs, so the list returned holds the requests of this frame
    // alone.
    ClearAudioLog();
    handler(pc);
    std::vector<std::string> audio;
    for (int i = 0; i < AudioLogCount(); ++i) {
      const AudioRequest& a = AudioLogEntry(i);
      // An entry without a name is a halt. It must be sorted out first, since the other branches
      // build a string from the name.
      if (!a.name) {
        audio.push_back("halt");
      } else if (a.loops == kIsSound) {
        audio.push_back(a.name);
      } else {
        audio.push_back(std::string(a.name) + ":" + std::to_string(a.loops));
      }
    }
    ClearAudioLog();
    CountPresent();
    return audio;
  }
  // Names are compared whole, so music needs its loop count in the name, as in "music_clear:0",
  // while a sound is given bare.
  static int Count(const std::vector<std::string>& audio, const std::string& name) {
    int n = 0;
    for (const std::string& a : audio) n += a == name;
    return n;
  }

  PlayContext pc;
};

TEST_F(ScreensTest, WorldClearLasts250FramesThenAnnouncesTheNextWorld) {
  pc.world = 3;
  gamestate = kStateWorldClear;
  int frames = 0, jingles = 0;
  // The limit of 1000 ends the loop with a failure, not a hang, if the handler never leaves its
  // state.
  while (gamestate == kStateWorldClear && frames < 1000) {
    std::vector<std::string> audio = Frame(WorldClearScreen);
    int here = Count(audio, "music_clear:0");
    if (here) {
      EXPECT_EQ(frames, 0) << "the jingle starts on the first frame only";
    }
    jingles += here;
    ++frames;
    // The call that leaves the screen also raises the world to 4, so the number is checked only
    // while the screen lasts.
    if (gamestate == kStateWorldClear) {
      EXPECT_EQ(pc.world, 3) << "the status line still shows the cleared world";
    }
  }
  EXPECT_EQ(frames, 250);
  EXPECT_EQ(jingles, 1);
  EXPECT_EQ(gamestate, kStateNextWorld);
  EXPECT_EQ(pc.world, 4);
  EXPECT_EQ(pc.clear_timer, 250);
  EXPECT_EQ(play_clear, 1);
  EXPECT_EQ(play_sound, 1);
}

TEST_F(ScreensTest, FireworkGoesOffWheneverMoreThan600MsHavePassed) {
  Artifice.last_tick = 0;  // the first world clear of the run
  gamestate = kStateWorldClear;
  int32_t last = 0;
  int fireworks = 0;
  for (int frame = 0; frame < 250; ++frame) {
    int32_t now = GetTicks();
    long long calls = RandCalls();
    std::vector<std::string> audio = Frame(WorldClearScreen);
    // Worked out from the clock read before the frame, apart from the handler's own record in
    // Artifice. Exactly 600 ms is not yet enough.
    bool due = now - last > 600;
    // A firework costs two draws, one for x and one for y. A frame without one must draw nothing,
    // or the random sequence of the game would shift.
    EXPECT_EQ(RandCalls() - calls, due ? 2 : 0) << "frame " << frame;
    EXPECT_EQ(Count(audio, "sfx_artifice"), due ? 1 : 0) << "frame " << frame;
    if (due) {
      last = now;
      ++fireworks;
      EXPECT_EQ(Artifice.last_tick, now);
    }
  }
  // At 60 frames a second: 600 ms is 36 frames, so one every 37 frames.
  EXPECT_EQ(fireworks, 7);
  for (const ExplosionSlot& e : explosion) {
    if (e.kind != 4) continue;
    EXPECT_GE(e.x, 0);
    EXPECT_LE(e.x, 255);
    EXPECT_GE(e.y, 0);
    EXPECT_LE(e.y, 175);
  }
}

TEST_F(ScreensTest, FireworkTakesXThenYFromTheRandomSequence) {
  // 601 ms is the smallest gap that sets off a firework, so the first frame makes one.
  Artifice.last_tick = GetTicks() - 601;
  gamestate = kStateWorldClear;
  random_state = RandomStart(4242);
  // The draws are foretold on a copy, which leaves random_state where the handler will start.
  RandomState ahead = random_state;
  int first = RandomNext(ahead), second = RandomNext(ahead);
  Frame(WorldClearScreen);
  // A reference, not a copy: the last check below must see the slot as the second frame leaves it.
  const ExplosionSlot& e = explosion[0];
  ASSERT_EQ(e.active, 1);
  EXPECT_EQ(e.kind, 4);
  EXPECT_EQ(e.x, first % 256);
  EXPECT_EQ(e.y, second % 176);
  EXPECT_EQ(e.dx, 0);
  EXPECT_EQ(e.dy, 0);
  EXPECT_EQ(e.frame_no, 0) << "made after the explosions were drawn";
  Frame(WorldClearScreen);
  EXPECT_EQ(e.frame_no, 1) << "first drawn on the next frame";
}

TEST_F(ScreensTest, NextWorldEndsEveryExplosionOnItsFirstFrame) {
  pc.world = 2;
  gamestate = kStateNextWorld;
  // SetUp cleared all slots, so these three land in slots 0, 1 and 2. The last argument is the
  // starting frame: 3, 1 and 5.
  CreateExplosion(10, 10, 0, 0, 1, 3);
  CreateExplosion(50, 50, 0, 0, 9, 1);
  CreateExplosion(90, 90, 0, 0, 4, 5);
  // Freed by hand with its frame still at 5, so a sweep that also rewound free slots would show.
  explosion[2].active = 0;
  std::vector<std::string> audio = Frame(NextWorldScreen);
  EXPECT_EQ(Count(audio, "music_begin:0"), 1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(explosion[i].active, 0) << "slot " << i;
    EXPECT_EQ(explosion[i].frame_no, 0) << "slot " << i;
  }
  EXPECT_EQ(explosion[2].frame_no, 5) << "a free slot is left alone";
  EXPECT_EQ(explosion[0].x, 10) << "the sweep only stops the explosions";
}

TEST_F(ScreensTest, NextWorldShowsCaptionNumberAndLivesThenSetsTheWorldUp) {
  pc.world = 2;
  pc.lives = 2;
  pc.ship_vx = 1.5f;
  pc.ship_x = 20.0f;
  gamestate = kStateNextWorld;
  Frame(NextWorldScreen);
  EXPECT_TRUE(CompareRegion(Sprites, 304, 96, 96, 32, 80, 96).Shown()) << "caption";
  // Digits are 25 pixels wide in the font and on the screen: digit 2 is taken from x = 50, and the
  // second place starts at 192 + 25 = 217.
  EXPECT_TRUE(CompareRegion(font24, 0, 0, 25, 30, 192, 96).Shown()) << "digit 0";
  EXPECT_TRUE(CompareRegion(font24, 50, 0, 25, 30, 217, 96).Shown()) << "digit 2";
  EXPECT_TRUE(CompareRegion(Sprites, 16, 272, 16, 16, 0, 224).Shown()) << "first life";
  EXPECT_TRUE(CompareRegion(Sprites, 16, 272, 16, 16, 16, 224).Shown()) << "second life";
  EXPECT_FALSE(CompareRegion(Sprites, 16, 272, 16, 16, 32, 224).Shown()) << "no third life";
  EXPECT_EQ(std::string(pc.text_buf), "WORLD: 02     SCORE: 000000");
  // Starts at 1 because the frame compared above already used up one of the 250.
  int frames = 1, jingles = 0;
  while (gamestate == kStateNextWorld && frames < 1000) {
    jingles += Count(Frame(NextWorldScreen), "music_begin:0");
    ++frames;
  }
  EXPECT_EQ(frames, 250);
  EXPECT_EQ(jingles, 0) << "the jingle is not started again";
  EXPECT_EQ(gamestate, kStatePlay);
  EXPECT_EQ(pc.cols, 6);
  EXPECT_EQ(pc.rows, 3);
  EXPECT_EQ(pc.alive, 18);
  EXPECT_EQ(pc.march_speed, 50);
  // The set-up puts the ship back in its starting place but keeps its speed, as the next line
  // shows.
  EXPECT_EQ(pc.ship_x, 144.0f);
  EXPECT_EQ(pc.ship_vx, 1.5f);
  EXPECT_EQ(pc.intro_timer, 250);
  EXPECT_EQ(pc.clear_timer, 250);
  EXPECT_EQ(pc.over_timer, 60);
  EXPECT_EQ(play_sound, 1);
  EXPECT_EQ(play_ingame, 1);
}

// Numbers below 100 are padded to two digits. The third one goes to the right, at 192 + 2 * 25 =
// 242, and the first stays at 192.
TEST_F(ScreensTest, WorldNumberFrom100HasThreeDigits) {
  pc.world = 100;
  gamestate = kStateNextWorld;
  Frame(NextWorldScreen);
  EXPECT_TRUE(CompareRegion(font24, 25, 0, 25, 30, 192, 96).Shown());
  EXPECT_TRUE(CompareRegion(font24, 0, 0, 25, 30, 217, 96).Shown());
  EXPECT_TRUE(CompareRegion(font24, 0, 0, 25, 30, 242, 96).Shown());
}

TEST_F(ScreensTest, GameOverShowsTheFormationFrozenWhereItStood) {
  pc.world = 3;
  pc.score = 1234;
  pc.lives = 0;
  pc.cols = 3;
  pc.rows = 2;
  std::memset(pc.grid, 0, sizeof pc.grid);
  Cell(pc, 0, 0) = 1;
  Cell(pc, 1, 1) = 1;
  Cell(pc, 4, 0) = 1;  // outside the 3 x 2 window: never drawn
  pc.form_x = 16;
  pc.form_y = 17;
  pc.march_tick = 7;
  // Longer than the usual 60, so the caption goes through many blink cycles of 39 frames and the
  // formation has time to move if anything still drives it.
  pc.over_timer = 650;
  gamestate = kStateGameOver;
  // The animation starts now at frame 3, which lies at x = 3 * 32 = 96 in the sprite picture.
  Monster = AnimState{GetTicks(), 3};
  Ship = AnimState{GetTicks(), 1};
  CreateExplosion(200, 20, 0, 0, 1, 2);
  const ExplosionSlot kept = explosion[0];
  const PlayContext before = pc;

  std::vector<std::string> audio = Frame(GameOverScreen);
  EXPECT_EQ(Count(audio, "music_gameover:0"), 1);
  EXPECT_TRUE(CompareRegion(Sprites, 96, MonsterLine(0), 32, 32, 16, 17).Shown()) << "monster (0, 0)";
  // Cells are 32 pixels apart across and 24 down, so (1, 1) stands at 16 + 32 = 48 and 17 + 24 =
  // 41.
  EXPECT_TRUE(CompareRegion(Sprites, 96, MonsterLine(1), 32, 32, 48, 41).Shown()) << "monster (1, 1)";
  EXPECT_FALSE(CompareRegion(Sprites, 96, MonsterLine(0), 32, 24, 48, 17).Shown()) << "empty cell (1, 0)";
  EXPECT_FALSE(CompareRegion(Sprites, 96, MonsterLine(0), 32, 31, 144, 17).Shown()) << "cell (4, 0)";
  EXPECT_TRUE(CompareRegion(Gameover, 112, 0, 112, 96, 104, 48).Shown()) << "banner, frame 1";
  EXPECT_EQ(std::string(pc.text_buf), "WORLD: 03     SCORE: 001234");

  int frames = 1, shown_in_first_cycle = 0, jingles = 0;
  while (gamestate == kStateGameOver && frames < 2000) {
    // Read before the frame, since this is the value the handler decides by and it changes from
    // frame to frame.
    int blink = draw;
    jingles += Count(Frame(GameOverScreen), "music_gameover:0");
    bool caption = CompareRegion(Gameover, 0, 96, 160, 32, 80, 144).Shown();
    EXPECT_EQ(caption, blink > 25) << "frame " << frames << ", draw " << blink;
    // The loop counts from 1, so frames 1 to 39 make up one full cycle of 13 + 26.
    if (frames <= 39) shown_in_first_cycle += caption;
    // These are ASSERTs so that a formation that moves ends the test at once and does not report
    // every remaining frame.
    ASSERT_EQ(pc.form_x, before.form_x);
    ASSERT_EQ(pc.form_y, before.form_y);
    ASSERT_EQ(pc.march_tick, before.march_tick);
    ASSERT_EQ(std::memcmp(pc.grid, before.grid, sizeof pc.grid), 0);
    ++frames;
  }
  EXPECT_EQ(frames, 650);
  EXPECT_EQ(jingles, 0);
  EXPECT_EQ(shown_in_first_cycle, 26) << "13 frames hidden, 26 shown";
  EXPECT_EQ(gamestate, kStateTitle);
  EXPECT_EQ(pc.over_timer, 60);
  EXPECT_EQ(play_sound, 1);
  EXPECT_EQ(play_menu, 1);
  EXPECT_EQ(std::memcmp(&kept, &explosion[0], sizeof kept), 0) << "explosions are neither advanced nor freed";
}

}  // namespace
