// The end of a play frame: respawn, game over, world clear and quitting, and
// the order of the frame's steps.
#include "play/formation.h"
#include "play/play_frame.h"
#include "play_fixture.h"

namespace {

using FrameTest = PlayTest;

// With no exit taken, the frame ends by adding one to both counters. MarchFormation and FireShot
// compare these with their delays and reset them.
TEST_F(FrameTest, CountsTheFrameForTheMarchAndTheShots) {
  play.march_tick = 4;
  play.shot_tick = 30;
  EndPlayFrame(play);
  EXPECT_EQ(play.march_tick, 5);
  EXPECT_EQ(play.shot_tick, 31);
  EXPECT_EQ(gamestate, kStatePlay);
  EXPECT_TRUE(Audio().empty());
}

TEST_F(FrameTest, ALostShipComesBackAfter200Frames) {
  play.ship_dead = 1;
  play.lives = 2;
  // Position, speed and marker height are all moved off their starting values, so the checks after
  // the loop prove that the respawn restores them.
  play.ship_x = 12.0f;
  play.ship_vx = -1.5f;
  Sprite[0].y = 5;
  int back_on = 0;
  for (int f = 1; f <= 250 && !back_on; ++f) {
    // Emptied before each call, so the sounds checked below belong to a single frame.
    ClearAudioLog();
    EndPlayFrame(play);
    if (f == 1) {
      EXPECT_EQ(Audio(), std::vector<std::string>{"sfx_ohno"});
    }
    if (play.ship_dead == 0) {
      back_on = f;
      EXPECT_EQ(Audio(), std::vector<std::string>{"sfx_okay"});
    } else if (f > 1) {
      ASSERT_TRUE(Audio().empty()) << "frame " << f;
      // The timer starts at 200 and the first frame already counts, so frame f leaves 200 - f.
      ASSERT_EQ(play.respawn_timer, 200 - f);
    }
  }
  EXPECT_EQ(back_on, 200);
  EXPECT_EQ(play.ship_x, 144.0f);
  EXPECT_EQ(play.ship_vx, 0.0f);
  EXPECT_EQ(Sprite[0].y, 192);
  // Reaching zero on frame 200 brings the ship back and reloads the timer for the next loss. The
  // respawn itself takes no life.
  EXPECT_EQ(play.respawn_timer, 200);
  EXPECT_EQ(play.lives, 2);
  EXPECT_EQ(play_ohno, 1);
  EXPECT_EQ(play_okay, 1);
}

// play_ohno at 1 lets the loss sound play once and is then spent. Starting at 0, the whole first
// wait is silent until sfx_okay; the respawn sets it back to 1, so the second loss is heard.
TEST_F(FrameTest, ASpentOhNoLatchIsArmedAgainOnlyByTheRespawn) {
  play.ship_dead = 1;
  play.lives = 1;
  play_ohno = 0;  // spent by a loss in the last game
  for (int f = 1; f <= 200; ++f) EndPlayFrame(play);
  EXPECT_EQ(CountAudio("sfx_ohno"), 0);
  EXPECT_EQ(CountAudio("sfx_okay"), 1);
  EXPECT_EQ(play_ohno, 1);
  play.ship_dead = 1;
  ClearAudioLog();
  EndPlayFrame(play);
  EXPECT_EQ(Audio(), std::vector<std::string>{"sfx_ohno"});
}

// With no lives left, over_timer runs down from 60 next to the respawn timer, and a halt is sent
// on each of these frames.
TEST_F(FrameTest, TheLastLifeGivesSixtyFramesThenGameOver) {
  play.ship_dead = 1;
  play.lives = 0;
  for (int f = 1; f <= 59; ++f) {
    ClearAudioLog();
    EndPlayFrame(play);
    ASSERT_EQ(gamestate, kStatePlay) << "frame " << f;
    ASSERT_EQ(CountAudio("halt"), 1) << "frame " << f;
  }
  EXPECT_EQ(play.over_timer, 1);
  // Both timers have counted 59 frames: 60 - 59 = 1 and 200 - 59 = 141. Game over therefore comes
  // long before a respawn could.
  EXPECT_EQ(play.respawn_timer, 141);
  ClearAudioLog();
  play_sound = 0;
  EndPlayFrame(play);
  EXPECT_EQ(gamestate, kStateGameOver);
  // Entering game over reloads over_timer with 650, so the same field goes on to serve the next
  // state.
  EXPECT_EQ(play.over_timer, 650);
  EXPECT_EQ(play_sound, 1);
  EXPECT_EQ(play.ship_dead, 1);
  EXPECT_EQ(Audio(), std::vector<std::string>{"halt"});
}

// The game-over countdown runs only while lives is 0. It stays at 30 once a life is won, while the
// respawn countdown carries on from 170 and ends on frame 200 as usual.
TEST_F(FrameTest, ALifeWonDuringTheDelayStopsItAndTheShipReturns) {
  play.ship_dead = 1;
  play.lives = 0;
  for (int f = 1; f <= 30; ++f) EndPlayFrame(play);
  EXPECT_EQ(play.over_timer, 30);
  play.lives = 1;  // a shot in flight passed an extra-life score
  ClearAudioLog();
  int back_on = 0;
  for (int f = 31; f <= 200; ++f) {
    EndPlayFrame(play);
    if (!back_on && play.ship_dead == 0) back_on = f;
  }
  EXPECT_EQ(back_on, 200);
  EXPECT_EQ(play.over_timer, 30);
  EXPECT_EQ(gamestate, kStatePlay);
  // No halt in this list: those stop together with the countdown.
  EXPECT_EQ(Audio(), std::vector<std::string>{"sfx_okay"});
}

// The state before one EndPlayFrame call and what it must leave behind. audio is the exact
// sequence of that call, so it also fixes the order of the steps. An over_timer of 1 runs out in
// this very frame if no life is left.
struct ExitCase {
  const char* name;
  int lives, over_timer, world_cleared, select, landed;
  int state;
  std::vector<std::string> audio;
  bool shots_cleared;
  int landed_after;
};

class FrameExits : public PlayTest, public ::testing::WithParamInterface<ExitCase> {};

// The first exit that applies wins. Leaving for game over or world clear skips the reset of
// landed, which happens when play goes on.
TEST_P(FrameExits, TestedInOrderGameOverWorldClearSelect) {
  const ExitCase& c = GetParam();
  play.lives = c.lives;
  play.ship_dead = c.lives <= 0;
  play.respawn_timer = 150;
  play.over_timer = c.over_timer;
  play.world_cleared = c.world_cleared;
  play.landed = c.landed;
  play.shots[0] = {40, 50, 1};
  play.shots[3] = {40, 50, 1};  // beyond max_shots: never touched
  play.enemy_shots[39] = {10.0f, 20.0f, 1.0f, 1};
  // Spent beforehand, so the cases with a dead ship do not get sfx_ohno in their audio.
  play_ohno = 0;
  play_menu = 0;
  if (c.select) Hold({kButtonSelect});
  EndPlayFrame(play);
  EXPECT_EQ(gamestate, c.state);
  EXPECT_EQ(Audio(), c.audio);
  // A world clear wipes the player shots in use and the enemy shots. Game over and select leave
  // them active.
  EXPECT_EQ(play.shots[0].active, c.shots_cleared ? 0 : 1);
  EXPECT_EQ(play.enemy_shots[39].active, c.shots_cleared ? 0 : 1);
  EXPECT_EQ(play.shots[3].active, 1);
  if (c.shots_cleared) {
    EXPECT_EQ(play.shots[0].x, 0);
    EXPECT_EQ(play.shots[0].y, 0);
  }
  EXPECT_EQ(play_menu, c.state == kStateTitle ? 1 : 0);
  EXPECT_EQ(play.landed, c.landed_after);
}

// Two halts in ClearDuringTheDelay come from two steps: one from the game-over countdown, one from
// the world clear that follows it.
INSTANTIATE_TEST_SUITE_P(
    Frame, FrameExits,
    ::testing::Values(
        ExitCase{"GameOverBeforeAll", 0, 1, 1, 1, 0, kStateGameOver, {"halt"}, false, 0},
        ExitCase{"ClearDuringTheDelay", 0, 30, 1, 1, 0, kStateWorldClear, {"halt", "halt"}, true, 0},
        ExitCase{"ClearBeforeSelect", 2, 60, 1, 1, 0, kStateWorldClear, {"halt"}, true, 0},
        ExitCase{"SelectDuringTheDelay", 0, 30, 0, 1, 0, kStateTitle, {"halt", "sfx_select", "halt"}, false, 0},
        ExitCase{"Select", 2, 60, 0, 1, 0, kStateTitle, {"sfx_select", "halt"}, false, 0},
        ExitCase{"PlayGoesOn", 2, 60, 0, 0, 0, kStatePlay, {}, false, 0},
        ExitCase{"LandedClearedAtTheEnd", 2, 60, 0, 0, 1, kStatePlay, {}, false, 0},
        ExitCase{"LandedKeptThroughAWorldClear", 2, 60, 1, 0, 1, kStateWorldClear, {"halt"}, true, 1},
        ExitCase{"LandedKeptThroughGameOver", 0, 1, 0, 0, 1, kStateGameOver, {"halt"}, false, 1}),
    [](const ::testing::TestParamInfo<ExitCase>& i) { return std::string(i.param.name); });

// The real state handlers, pass after pass, as the frame loop runs them.
int RunPasses(int passes) {
  // Returns the state reached after the given number of passes. The log is emptied on each pass,
  // so sounds from here never reach a later check.
  for (int i = 0; i < passes; ++i) {
    RunStateHandler(play);
    ClearAudioLog();
  }
  return gamestate;
}

TEST_F(FrameTest, ClearingTheWorldDuringTheGameOverDelayStartsTheDelayAgain) {
  SetGrid({{5, 2}});
  // Starts 3 below the target point because the shot moves before the hit test: 64 - 3 = 61, which
  // is row 2 at form_y 9 plus 4.
  play.shots[0] = {5 * 32 + 8, 2 * 24 + 9 + 4 + 3, 1};  // hits on this frame's move
  play.ship_dead = 1;
  play.lives = 0;
  play.respawn_timer = 170;
  play.over_timer = 20;
  play.march_tick = 1;
  PlayFrame(play);
  ASSERT_EQ(gamestate, kStateWorldClear);
  EXPECT_EQ(play.world_cleared, 1);
  // The kill happens earlier in the frame, yet the delay still counts once, 20 to 19, before the
  // world clear is acted on.
  EXPECT_EQ(play.over_timer, 19);
  EXPECT_EQ(play.score, 150);

  EXPECT_EQ(RunPasses(250), kStateNextWorld);
  EXPECT_EQ(play.world, 2);
  EXPECT_EQ(RunPasses(250), kStatePlay);
  // The new world reloads over_timer to 60 instead of going on from 19, while the ship stays dead.
  // The 59 passes and one more below show the full delay running again.
  EXPECT_EQ(play.over_timer, 60);
  EXPECT_EQ(play.ship_dead, 1);
  EXPECT_EQ(play.respawn_timer, 169);  // no countdown between worlds
  EXPECT_EQ(RunPasses(59), kStatePlay);
  EXPECT_EQ(RunPasses(1), kStateGameOver);
  EXPECT_EQ(play.over_timer, 650);
}

TEST_F(FrameTest, ALandingFrameSkipsTheShipAndTheFormationOnTheNextFrame) {
  // The frame after a landing that ended the world: landed is still set on
  // the first frame of the next world.
  play.landed = 1;
  // Tick 50 is a step frame at speed 50, so form_x staying at 0 shows that landed held the march
  // back. The end of the frame still counts, giving 51.
  play.march_tick = 50;
  play.ship_vx = 2.0f;
  Hold({kButtonX, kButtonRight});
  // The number of random draws so far. An unchanged count is how the test sees that no enemy tried
  // to fire.
  long long draws = RandCalls();
  PlayFrame(play);
  EXPECT_EQ(play.form_x, 0);      // no march step
  EXPECT_EQ(RandCalls(), draws);  // no enemy fire decision
  EXPECT_EQ(play.ship_x, 144.0f);
  EXPECT_EQ(play.shots[0].active, 0);
  EXPECT_EQ(play.landed, 0);
  EXPECT_EQ(play.march_tick, 51);
}

TEST_F(FrameTest, AShipLostAtTheFormationsLandingCostsNoLife) {
  play.form_y = 153;  // the next step drops the 3-row block to 161
  // Marching left from form_x 0 the block is already at the edge, so this step turns and drops it
  // 8 onto the landing height.
  play.form_dir = -1;
  play.march_tick = 50;
  Sprite[0].x = 90;
  play.ship_x = 90.0f;
  PlayFrame(play);
  EXPECT_EQ(play.ship_dead, 1);
  EXPECT_EQ(play.landed, 0);  // cleared at the end of the frame
  EXPECT_EQ(play.lives, 3);
  EXPECT_EQ(play.form_y, 9);
  // The loss and the end of the frame fall in the same PlayFrame call, so one of the 200 frames is
  // already gone.
  EXPECT_EQ(play.respawn_timer, 199);
  EXPECT_EQ(Explosions(), (std::vector<std::tuple<int, int, int>>{{74, 176, 2}}));
}

// The marker takes the ship's position cut to a whole pixel, not rounded. The two and six digits
// are minimum widths: larger numbers make the line longer and keep all their digits.
TEST_F(FrameTest, TheMarkerFollowsTheShipAndTheStatusLineIsFormatted) {
  play.ship_x = 287.9f;
  play.world = 7;
  play.score = 4250;
  DrawPlayField(play);
  EXPECT_EQ(Sprite[0].x, 287);
  EXPECT_STREQ(play.text_buf, "WORLD: 07     SCORE: 004250");
  play.world = 123;
  play.score = 1234567;
  DrawPlayField(play);
  EXPECT_STREQ(play.text_buf, "WORLD: 123     SCORE: 1234567");
}

// The pixels of one 16 x 16 life-icon place along the bottom row.
std::vector<uint32_t> IconPlace(int i) {
  // Place i covers x from 16 * i to 16 * i + 15, so place 4 is 64 to 79.
  std::vector<uint32_t> pixels;
  for (int y = 224; y < 240; ++y) {
    for (int x = 16 * i; x < 16 * i + 16; ++x) pixels.push_back(ReadPixel(screen, x, y));
  }
  return pixels;
}

TEST_F(FrameTest, OneLifeIconPerLife) {
  play.lives = 0;
  DrawPlayField(play);
  // The same places drawn with no lives serve as the reference, so the test needs no knowledge of
  // the background or of the icon's pixels.
  std::vector<std::vector<uint32_t>> none;
  for (int i = 0; i < 5; ++i) none.push_back(IconPlace(i));
  play.lives = 4;
  DrawPlayField(play);
  for (int i = 0; i < 5; ++i) {
    if (i < 4) {
      // Four lives must change places 0 to 3 and leave place 4 as it was.
      EXPECT_NE(IconPlace(i), none[i]) << "icon " << i;
    } else {
      EXPECT_EQ(IconPlace(i), none[i]) << "icon " << i;
    }
  }
}

}  // namespace
