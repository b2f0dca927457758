// The title menu: its press latch, the cursor, the credit line, and the way
// from PLAY through the next-world screen into play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario_helpers.h"

namespace {

// START comes on pass 6, after five idle passes. The next-world screen then takes 250 passes, 7 to
// 256, and play begins on pass 257. A change in the length of any stage moves every later number
// in this test.
TEST(Title, PlayLeadsThroughWorldOneIntoPlayOnTheExactPass) {
  ScenarioResult s = PlayScenario({"5 -\n1 START\n", 258, {}});
  ASSERT_EQ(s.trace.size(), 258u) << s.run.err;
  for (long long n = 1; n <= 5; ++n) {
    const nlohmann::json& p = Pass(s.trace, n);
    EXPECT_EQ(p["loop"], "title") << "pass " << n;
    EXPECT_EQ(p["gamestate"], 0) << "pass " << n;
    // The whole list is compared, so a sound too many fails like a missing one, and the menu music
    // may start on pass 1 only.
    EXPECT_EQ(p["audio"], n == 1 ? nlohmann::json::array({"music_menu:-1"}) : nlohmann::json::array()) << "pass " << n;
  }
  // Before the choice the timers still hold their start values.
  EXPECT_EQ(Pass(s.trace, 5)["respawn_timer"], 0);
  EXPECT_EQ(Pass(s.trace, 5)["intro_timer"], 0);

  const nlohmann::json& chosen = Pass(s.trace, 6);
  EXPECT_EQ(chosen["loop"], "frame") << "the frame loop presents the pass PLAY was chosen in";
  EXPECT_EQ(chosen["gamestate"], 3);
  // The order counts: the select sound comes first and the halt after it.
  EXPECT_EQ(chosen["audio"], nlohmann::json::array({"sfx_select", "halt"}));
  EXPECT_EQ(chosen["old_key"], 1);
  EXPECT_EQ(chosen["play_ingame"], 1);
  EXPECT_EQ(chosen["ship_dead"], 0);
  EXPECT_EQ(chosen["respawn_timer"], 200);
  EXPECT_EQ(chosen["world_cleared"], 0);
  EXPECT_EQ(chosen["clear_timer"], 250);
  EXPECT_EQ(chosen["intro_timer"], 250);
  EXPECT_EQ(chosen["over_timer"], 60);

  // The next-world screen of world 1 runs passes 7 ... 256.
  for (long long n = 7; n <= 255; ++n) {
    const nlohmann::json& p = Pass(s.trace, n);
    ASSERT_EQ(p["gamestate"], 3) << "pass " << n;
    // The countdown reads 249 on pass 7 and 1 on pass 255. On pass 256 it runs out, and the checks
    // below find it back at 250, ready for the next such screen.
    EXPECT_EQ(p["intro_timer"], 256 - n) << "pass " << n;
    EXPECT_EQ(AudioCount(p, "music_begin:0"), n == 7 ? 1 : 0) << "pass " << n;
    EXPECT_EQ(p["text_buf"], "WORLD: 01     SCORE: 000000") << "pass " << n;
  }
  // The world is set up on the last pass of the countdown, one pass before the first play frame.
  // The 18 alive are the 6 columns times the 3 rows.
  const nlohmann::json& setup = Pass(s.trace, 256);
  EXPECT_EQ(setup["gamestate"], 1);
  EXPECT_EQ(setup["world"], 1);
  EXPECT_EQ(setup["cols"], 6);
  EXPECT_EQ(setup["rows"], 3);
  EXPECT_EQ(setup["alive"], 18);
  EXPECT_EQ(setup["march_speed"], 50);
  EXPECT_EQ(setup["max_shots"], 3);
  EXPECT_EQ(setup["rapid_fire"], 10);
  EXPECT_EQ(setup["intro_timer"], 250);
  EXPECT_EQ(setup["play_ingame"], 1);
  EXPECT_EQ(AudioCount(setup, "music_begin:0"), 0);
  // Pass 257 is the first play frame: it starts the in-game music.
  EXPECT_EQ(AudioCount(Pass(s.trace, 257), "music_ingame:-1"), 1);
}

// One value of the trace expected on one pass.
struct Check {
  long long pass;
  std::string key;
  // Held as JSON so that one table can expect numbers, texts and lists alike.
  nlohmann::json value;
};

struct MenuCase {
  std::string name;
  std::string script;
  // Only the passes that matter are listed, in any order; the highest of them sets how long the
  // case runs.
  std::vector<Check> checks;
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

// The rule these cases test: a press that acts sets old_key to 1, and while it is 1 no press of
// UP, DOWN, START or X does anything. It returns to 0 only on a pass with none of the four held,
// so changing from one button to another without a gap keeps it set.
class TitleMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(TitleMenu, FollowsThePressLatch) {
  long long frames = 0;
  // HeldDownMovesOnce looks at pass 12 last, so it runs for 12 passes. A case without checks would
  // ask for 0 passes.
  for (const Check& c : GetParam().checks) frames = std::max(frames, c.pass);
  ScenarioResult s = PlayScenario({GetParam().script, frames, {}});
  ASSERT_EQ(s.trace.size(), static_cast<size_t>(frames)) << s.run.err;
  for (const Check& c : GetParam().checks) {
    EXPECT_EQ(Pass(s.trace, c.pass)[c.key], c.value) << "pass " << c.pass << ", " << c.key;
  }
}

// An explicit empty array, because a default JSON value is null and would not equal the empty list
// that a silent pass has in the trace.
const nlohmann::json kNoAudio = nlohmann::json::array();
const nlohmann::json kMove = nlohmann::json::array({"sfx_move"});
const nlohmann::json kSelect = nlohmann::json::array({"sfx_select"});
// The first title pass also starts the menu music.
const nlohmann::json kFirstMove = nlohmann::json::array({"music_menu:-1", "sfx_move"});
const nlohmann::json kFirstQuiet = nlohmann::json::array({"music_menu:-1"});

// In OneLatchForAllFourButtons DOWN moves to item 2 on pass 1. START on passes 2 and 3 and UP on
// pass 4 are ignored, pass 5 releases the latch, and START on pass 6 chooses CREDIT. In
// UpAndDownTogether UP cannot move from the top item, so DOWN acts on pass 1; on pass 3, from item
// 2, UP goes first. UpOnPlaySetsNoLatch shows that a press without effect leaves the latch open,
// so X chooses PLAY on the next pass although UP is still held.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleMenu,
    ::testing::Values(MenuCase{"HeldDownMovesOnce",
                               "10 DOWN\n1 -\n1 DOWN\n",
                               {{1, "selected", 2},
                                {1, "old_key", 1},
                                {1, "audio", kFirstMove},
                                {10, "selected", 2},
                                {10, "old_key", 1},
                                {10, "audio", kNoAudio},
                                {11, "old_key", 0},
                                {12, "selected", 3},
                                {12, "audio", kMove}}},
                      MenuCase{"OneLatchForAllFourButtons",
                               "1 DOWN\n1 DOWN+START\n1 START\n1 UP\n1 -\n1 START\n",
                               {{2, "credit_on", 0},
                                {3, "credit_on", 0},
                                {3, "old_key", 1},
                                {4, "selected", 2},
                                {4, "audio", kNoAudio},
                                {5, "old_key", 0},
                                {6, "credit_on", 1},
                                {6, "audio", kSelect}}},
                      MenuCase{"MoveWinsAndTheChoiceWaitsForANewPress",
                               "1 DOWN+X\n1 X\n1 -\n1 X\n",
                               {{1, "selected", 2},
                                {1, "credit_on", 0},
                                {1, "audio", kFirstMove},
                                {2, "credit_on", 0},
                                {4, "credit_on", 1},
                                {4, "credit_x", 488}}},
                      MenuCase{"UpAndDownTogether",
                               "1 UP+DOWN\n1 -\n1 UP+DOWN\n",
                               {{1, "selected", 2}, {2, "old_key", 0}, {3, "selected", 1}, {3, "audio", kMove}}},
                      MenuCase{"UpOnPlaySetsNoLatch",
                               "1 UP\n1 UP+X\n",
                               {{1, "selected", 1},
                                {1, "old_key", 0},
                                {1, "audio", kFirstQuiet},
                                {2, "loop", "frame"},
                                {2, "gamestate", 3}}},
                      MenuCase{"EveryOneOfTheFourButtonsKeepsTheLatch",
                               "1 DOWN\n1 UP\n1 DOWN\n1 START\n1 X\n1 -\n",
                               {{2, "old_key", 1},
                                {3, "old_key", 1},
                                {4, "old_key", 1},
                                {5, "old_key", 1},
                                {5, "selected", 2},
                                {5, "credit_on", 0},
                                {6, "old_key", 0}}},
                      MenuCase{"DownOnExitDoesNothing",
                               "1 DOWN\n1 -\n1 DOWN\n1 -\n1 DOWN\n",
                               {{3, "selected", 3}, {5, "selected", 3}, {5, "old_key", 0}, {5, "audio", kNoAudio}}}),
    [](const ::testing::TestParamInfo<MenuCase>& i) { return i.param.name; });

TEST(Title, CreditLineScrollsAndWraps) {
  // CREDIT is chosen on pass 3 and again on pass 1300.
  ScenarioResult s = PlayScenario({"1 DOWN\n1 -\n1 X\n1296 -\n1 X\n", 1300, {}});
  ASSERT_EQ(s.trace.size(), 1300u) << s.run.err;
  EXPECT_EQ(Pass(s.trace, 2)["credit_x"], 329);
  EXPECT_EQ(Pass(s.trace, 2)["credit_on"], 0);
  // From here credit_x is 491 less the pass number until the line wraps: 491 - 171 = 320, the
  // first column right of the screen, and 491 - 716 = -225, the last position.
  EXPECT_EQ(Pass(s.trace, 3)["credit_x"], 488) << "chosen and moved one step in the same pass";
  EXPECT_EQ(Pass(s.trace, 3)["credit_on"], 1);
  EXPECT_EQ(Pass(s.trace, 171)["credit_x"], 320);
  EXPECT_EQ(Pass(s.trace, 172)["credit_x"], 319) << "first seen 169 passes after the choice";
  EXPECT_EQ(Pass(s.trace, 716)["credit_x"], -225);
  // The line starts again at 329, not at 488, so only the first run after a choice has the long
  // wait. From 329 down to -225 there are 555 positions, which puts the next restart at 717 + 555
  // = 1272.
  EXPECT_EQ(Pass(s.trace, 717)["credit_x"], 329);
  EXPECT_EQ(Pass(s.trace, 727)["credit_x"], 319) << "seen again 10 passes after the restart";
  EXPECT_EQ(Pass(s.trace, 1271)["credit_x"], -225);
  EXPECT_EQ(Pass(s.trace, 1272)["credit_x"], 329) << "each later pass lasts 555 frames";
  EXPECT_EQ(Pass(s.trace, 1299)["credit_x"], 302);
  EXPECT_EQ(Pass(s.trace, 1300)["credit_x"], 488) << "choosing CREDIT again restarts the line";
  // Pass 3 is left out because the choice makes the line jump from 329 to 488, and pass 1300
  // because the second choice does so again. Between them each pass must move it one pixel left or
  // wrap it.
  for (long long n = 4; n <= 1299; ++n) {
    int x = Pass(s.trace, n)["credit_x"], before = Pass(s.trace, n - 1)["credit_x"];
    ASSERT_TRUE(x == before - 1 || (before == -225 && x == 329)) << "pass " << n << ": " << before << " -> " << x;
  }
}

TEST(Title, MenuCursorAndCreditLineAreDrawnInTheirPlaces) {
  TempDir dir;
  // CREDIT is chosen on pass 3: on pass 302 the line starts at x 189.
  ScenarioResult s = PlayScenario(
      {"1 DOWN\n1 -\n1 X\n",
       302,
       {"--screenshot", "2:" + dir.File("before.bmp"), "--screenshot", "302:" + dir.File("scrolling.bmp")}});
  // The picture checks below place the text at x 189, so a wrong position is reported here first,
  // as a number.
  ASSERT_EQ(Pass(s.trace, 302)["credit_x"], 189);
  Image title = AssetPicture("title.bmp"), font = AssetPicture("font9.bmp"), before, shot;
  ASSERT_TRUE(LoadBmp(dir.File("before.bmp"), &before));
  ASSERT_TRUE(LoadBmp(dir.File("scrolling.bmp"), &shot));
  // The area is given as left, top, right and bottom, with the last two just outside it: 225 and
  // 240 mean rows 225 to 239.
  EXPECT_EQ(DifferingPixels(title, before, 0, 225, 320, 240), 0) << "the line waits right of the screen";
  EXPECT_EQ(DifferingPixels(title, shot, 0, 0, 320, 180), 0) << "nothing over the picture's upper part";
  // The items are centred with 9 pixels to a character: PLAY takes 36, so it starts at (320 - 36)
  // / 2 = 142, and CREDIT takes 54 and starts at 133. They are 18 rows apart.
  EXPECT_TRUE(TextInShot(font, "PLAY", 142, 180, 0, shot).All());
  EXPECT_TRUE(TextInShot(font, "CREDIT", 133, 198, 1, shot).All()) << "the marked item, highlighted";
  EXPECT_TRUE(TextInShot(font, "EXIT", 142, 216, 0, shot).All());
  // The nine characters start at 119, which puts the closing mark at 119 + 8 * 9 = 191, just right
  // of CREDIT, whose last column is 186.
  EXPECT_TRUE(TextInShot(font, ">       <", 119, 198, 0, shot).All()) << "the cursor around the marked item";
  // The line runs off the right edge here: from x 189 the first 14 characters end at 315 and the
  // next one is cut at 320.
  EXPECT_TRUE(TextInShot(font, "KORVO ZAP V1.0, BY TORLE", 189, 231, 2, shot).All()) << "the credit line";
  EXPECT_EQ(DifferingPixels(title, shot, 0, 225, 189, 240), 0) << "nothing left of the line";
}

TEST(Title, PassThatChoosesPlayShowsOnlyTheTitlePicture) {
  TempDir dir;
  ScenarioResult s =
      PlayScenario({"1 -\n1 START\n",
                    2,
                    {"--screenshot", "1:" + dir.File("menu.bmp"), "--screenshot", "2:" + dir.File("play.bmp")}});
  ASSERT_EQ(s.run.status, 0) << s.run.err;
  Image title = AssetPicture("title.bmp"), menu, play;
  ASSERT_TRUE(LoadBmp(dir.File("menu.bmp"), &menu));
  ASSERT_TRUE(LoadBmp(dir.File("play.bmp"), &play));
  // The picture must be exactly as large as the screen for the comparisons below to cover all of
  // it.
  ASSERT_EQ(title.width, 320);
  ASSERT_EQ(title.height, 240);
  EXPECT_EQ(DifferingPixels(title, play, 0, 0, 320, 240), 0);
  // An ordinary title pass has the menu and cursor over rows 180 ... 224.
  EXPECT_GT(DifferingPixels(title, menu, 0, 180, 320, 225), 0);
  EXPECT_EQ(DifferingPixels(title, menu, 0, 0, 320, 180), 0);
  EXPECT_EQ(DifferingPixels(title, menu, 0, 225, 320, 240), 0);
}

TEST(Title, ButtonHeldWhenComingBackFromAGameWaitsForARelease) {
  // PLAY on pass 1, world 1's next-world screen on passes 2 ... 251, SELECT
  // in the first play frame (252), then START held into the title.
  ScenarioResult s = PlayScenario({"1 START\n250 -\n1 SELECT\n5 START\n1 -\n1 START\n", 260, {}});
  ASSERT_EQ(s.trace.size(), 260u) << s.run.err;
  const nlohmann::json& quit = Pass(s.trace, 252);
  EXPECT_EQ(quit["gamestate"], 0);
  EXPECT_EQ(AudioCount(quit, "sfx_select"), 1);
  // Taking back() of an empty JSON array is undefined, so the test has to stop here if the pass
  // had no sound.
  ASSERT_FALSE(quit["audio"].empty());
  EXPECT_EQ(quit["audio"].back(), "halt") << "the music stops on the way out";
  EXPECT_EQ(Pass(s.trace, 253)["audio"], nlohmann::json::array({"music_menu:-1"}));
  // These are the five passes with START held. The latch is already set when the title comes back,
  // so PLAY, though marked, is not chosen again, and world, lives and shots show their starting
  // values.
  for (long long n = 253; n <= 257; ++n) {
    const nlohmann::json& p = Pass(s.trace, n);
    EXPECT_EQ(p["loop"], "title") << "pass " << n;
    EXPECT_EQ(p["old_key"], 1) << "pass " << n;
    EXPECT_EQ(p["selected"], 1) << "pass " << n;
    EXPECT_EQ(p["world"], 1) << "pass " << n;
    EXPECT_EQ(p["lives"], 3) << "pass " << n;
    EXPECT_EQ(p["max_shots"], 3) << "pass " << n;
  }
  // The one idle pass opens the latch, and the new START on pass 259 begins another game at once.
  EXPECT_EQ(Pass(s.trace, 258)["old_key"], 0);
  EXPECT_EQ(Pass(s.trace, 259)["loop"], "frame");
  EXPECT_EQ(Pass(s.trace, 259)["gamestate"], 3);
}

TEST(Title, ExitEndsTheProgramWithoutPresentingItsPass) {
  // Two presses of DOWN, each followed by a release, reach EXIT, and X on pass 5 chooses it. The
  // run ends with status 0 long before the 50 passes asked for, and the trace has 4 lines because
  // pass 5 is never presented.
  ScenarioResult s = PlayScenario({"1 DOWN\n1 -\n1 DOWN\n1 -\n1 X\n", 50, {}});
  EXPECT_EQ(s.run.status, 0) << s.run.err;
  EXPECT_EQ(s.trace.size(), 4u);
}

}  // namespace
