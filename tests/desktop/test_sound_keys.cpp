// The desktop machine's sound keys, its notices and its freeze on focus loss,
// with SDL's dummy video and sound drivers and events put into its queue:
// the mixer's volumes, the title's note, the notice drawn over the window's
// picture and never into the game's screen, what the shell is told to save,
// and a pace that waits, with the music paused, until the focus comes back.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "draw/backend.h"
#include "draw/picture.h"
#include "state/game.h"
#include "state/sheets.h"

namespace {

// The mixer's volume for one of the game's (0 to 100).
int Mixer(int volume) { return volume * MIX_MAX_VOLUME / kMaxVolume; }

void Push(const SDL_Event& event) {
  SDL_Event copy = event;
  ASSERT_EQ(SDL_PushEvent(&copy), 0) << SDL_GetError();
}

void PushKey(SDLKey key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  Push(e);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  Push(e);
}

void PushFocus(bool gained) {
  SDL_Event e{};
  e.type = SDL_ACTIVEEVENT;
  e.active.gain = gained ? 1 : 0;
  e.active.state = SDL_APPINPUTFOCUS;
  Push(e);
}

std::string Title() {
  char* title = nullptr;
  char* icon = nullptr;
  SDL_WM_GetCaption(&title, &icon);
  return title ? title : "";
}

// What the frozen loop saw each time it asked whether to stop.
struct Frozen {
  int looks = 0;
  int stop_at = 0;  // the look that asks to stop (0: never); otherwise the focus comes back at once
  bool music_paused = false;
  std::string title;
};
Frozen g_frozen;

bool StopRequested() {
  ++g_frozen.looks;
  g_frozen.music_paused = Mix_PausedMusic() != 0;
  g_frozen.title = Title();
  if (g_frozen.stop_at > 0) return g_frozen.looks >= g_frozen.stop_at;
  PushFocus(true);
  return false;
}

class DesktopWindow : public ::testing::Test {
 protected:
  void Start(bool pause_on_focus_loss) {
    // A window on the dummy driver, chosen on purpose; sound on its dummy
    // device.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    BackendOptions options;
    options.volume_music = 60;
    options.volume_effects = 40;
    options.pause_on_focus_loss = pause_on_focus_loss;
    options.stop_requested = StopRequested;
    Error error;
    ASSERT_TRUE(machine_.init(options, &error)) << error.text;
    started_ = true;
    ASSERT_TRUE(machine_.open_screen(&error)) << error.text;
    if (!machine_.open_audio(&error)) GTEST_SKIP() << "no dummy sound device: " << error.text;
    machine_.open_controls();
    g_frozen = Frozen();
  }
  void TearDown() override {
    if (started_) machine_.quit();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
  }
  PlayerChoices Choices() {
    PlayerChoices c;
    c.volume_music = c.volume_effects = -1;
    c.fullscreen = true;
    machine_.player_choices(&c);
    return c;
  }
  const Backend& machine_ = BuiltInBackend();
  bool started_ = false;
};

TEST_F(DesktopWindow, SoundKeysSetTheMixerAndTheTitleAndAreReportedForSaving) {
  Start(true);
  EXPECT_EQ(Mix_VolumeMusic(-1), Mixer(60));
  EXPECT_EQ(Mix_Volume(-1, -1), Mixer(40));

  PushKey(SDLK_MINUS);
  machine_.present();
  EXPECT_EQ(Mix_VolumeMusic(-1), Mixer(50));
  EXPECT_EQ(Mix_Volume(-1, -1), Mixer(30));
  EXPECT_EQ(Title(), "Korvo Zap - music 50, effects 30");
  EXPECT_EQ(machine_.buttons(), 0u) << "a sound key gave a button";

  PushKey(SDLK_m);
  machine_.present();
  EXPECT_EQ(Mix_VolumeMusic(-1), 0);
  EXPECT_EQ(Mix_Volume(-1, -1), 0);
  EXPECT_EQ(Title(), "Korvo Zap - sound off");
  PlayerChoices muted = Choices();
  EXPECT_EQ(muted.volume_music, 50) << "muting is not a volume to save";
  EXPECT_EQ(muted.volume_effects, 30);
  EXPECT_FALSE(muted.fullscreen) << "started in the window and never switched";

  PushKey(SDLK_m);
  PushKey(SDLK_EQUALS);
  PushKey(SDLK_KP_PLUS);
  PushKey(SDLK_PLUS);
  PushKey(SDLK_KP_MINUS);
  machine_.present();
  EXPECT_EQ(Mix_VolumeMusic(-1), Mixer(70));
  EXPECT_EQ(Mix_Volume(-1, -1), Mixer(50));
  PlayerChoices after = Choices();
  EXPECT_EQ(after.volume_music, 70);
  EXPECT_EQ(after.volume_effects, 50);
}

// The replay player renames the window every few passes; a sound key's note
// stays after whatever name it has, and the name after the note is gone.
TEST_F(DesktopWindow, TheSoundNoteFollowsTheNameTheReplayPlayerGivesTheWindow) {
  Start(true);
  machine_.set_title("Replay 00:01.00 \u00b7 pass 60 of 600 \u00b7 1\u00d7");
  PushKey(SDLK_MINUS);
  machine_.present();
  EXPECT_EQ(Title(), "Replay 00:01.00 \u00b7 pass 60 of 600 \u00b7 1\u00d7 - music 50, effects 30");
  machine_.set_title("Replay 00:02.00 \u00b7 pass 120 of 600 \u00b7 1\u00d7");
  EXPECT_EQ(Title(), "Replay 00:02.00 \u00b7 pass 120 of 600 \u00b7 1\u00d7 - music 50, effects 30");
}

// ---- notices -------------------------------------------------------------------

constexpr uint16_t kInk = 0xFFE0;    // every pixel of the test's font (yellow)
constexpr uint16_t kPaper = 0x07FF;  // every pixel of the game's screen (cyan)
constexpr int kCornerX = 160, kCornerY = 140, kCornerW = 160, kCornerH = 100;  // where a notice may show

// The window's picture as the machine last showed it: which pixels differ
// from the game's screen, in and outside the bottom-right corner, and how many
// are the font's ink.
struct Shown {
  int changed_inside = 0, changed_outside = 0, ink = 0;
};
Shown LookAtWindow() {
  SDL_Surface* s = SDL_GetVideoSurface();
  Shown shown;
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint16_t* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < kScreenWidth; ++x) {
      if (row[x] == screen->pixels[y * kScreenWidth + x]) continue;
      bool inside = x >= kCornerX && y >= kCornerY && x < kCornerX + kCornerW && y < kCornerY + kCornerH;
      ++(inside ? shown.changed_inside : shown.changed_outside);
      if (row[x] == kInk) ++shown.ink;
    }
  }
  return shown;
}

class Notices : public DesktopWindow {
 protected:
  void SetUp() override {
    // A font whose every pixel is ink, but for the left column of each cell,
    // which is its colour key; the game's screen all one colour.
    font_ = NewPicture(sheet::kFont9Sheet.w, sheet::kFont9Sheet.h);
    ASSERT_NE(font_, nullptr);
    for (int i = 0; i < font_->w * font_->h; ++i) {
      font_->pixels[i] = kInk;
      font_->clear[i] = i % font_->w % sheet::kFont9.w == 0;
    }
    font9 = font_;
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) screen->pixels[i] = kPaper;
    Start(true);
  }
  void TearDown() override {
    font9 = nullptr;
    FreePicture(font_);
    DesktopWindow::TearDown();
  }
  Picture* font_ = nullptr;
};

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(Notices, ASoundKeyShowsInTheCornerOfTheWindowNeverOnTheGamesScreen) {
  std::vector<uint16_t> before(screen->pixels, screen->pixels + kScreenWidth * kScreenHeight);
  std::string bmp_before = testing::TempDir() + "notice-before.bmp";
  std::string bmp_during = testing::TempDir() + "notice-during.bmp";
  Error error;
  ASSERT_TRUE(machine_.save_screen_bmp(bmp_before.c_str(), &error)) << error.text;

  machine_.present();
  Shown quiet = LookAtWindow();
  EXPECT_EQ(quiet.changed_inside + quiet.changed_outside, 0) << "a notice with nothing to say";

  PushKey(SDLK_m);
  machine_.present();  // takes the key
  machine_.present();  // shows the notice
  Shown shown = LookAtWindow();
  EXPECT_GT(shown.ink, 9 * 8) << "no text in the corner";
  EXPECT_GT(shown.changed_inside, shown.ink) << "no backing behind the text";
  EXPECT_EQ(shown.changed_outside, 0) << "the notice went outside the bottom-right corner";

  EXPECT_TRUE(std::equal(before.begin(), before.end(), screen->pixels))
      << "the notice was drawn into the game's screen";
  ASSERT_TRUE(machine_.save_screen_bmp(bmp_during.c_str(), &error)) << error.text;
  EXPECT_EQ(FileText(bmp_during), FileText(bmp_before)) << "the notice is in the harness's screenshot";
  unlink(bmp_before.c_str());
  unlink(bmp_during.c_str());
}

TEST_F(Notices, ANoticeGoesAfterTwoSeconds) {
  PushKey(SDLK_MINUS);
  machine_.present();
  machine_.present();
  EXPECT_GT(LookAtWindow().ink, 0);
  usleep(2200 * 1000);
  machine_.present();
  Shown after = LookAtWindow();
  EXPECT_EQ(after.changed_inside + after.changed_outside, 0) << "the notice stayed";
}

// The replay player's place shows as it begins, and goes with the window's
// own name; a longer text takes more lines, each at most the screen's width.
TEST_F(Notices, TheReplayPlayersPlaceShowsAsItBeginsAndGoesWithThePlainName) {
  machine_.set_title("Replay 00:01.00 \u00b7 pass 60 of 600 \u00b7 1\u00d7");
  machine_.present();
  Shown three_lines = LookAtWindow();
  EXPECT_GT(three_lines.ink, 0) << "the replay's place did not show";
  EXPECT_EQ(three_lines.changed_outside, 0);
  machine_.set_title("Korvo Zap");
  machine_.present();
  EXPECT_EQ(LookAtWindow().ink, 0) << "the replay's place stayed after the window got its name back";

  machine_.set_title("Korvo Zap \u00b7 frame advance \u00b7 pass 12");
  machine_.present();
  Shown frame_advance = LookAtWindow();
  EXPECT_GT(frame_advance.ink, 0) << "frame advance did not show";
  EXPECT_LT(frame_advance.ink, three_lines.ink) << "the window's own name was shown as well";
}

TEST_F(DesktopWindow, FocusLossFreezesThePaceWithTheMusicPausedUntilTheFocusReturns) {
  Start(true);
  PushFocus(false);
  machine_.present();
  machine_.pace();  // returns once StopRequested has given the focus back
  EXPECT_EQ(g_frozen.looks, 1);
  EXPECT_TRUE(g_frozen.music_paused);
  EXPECT_EQ(g_frozen.title, "Korvo Zap - paused while in the background");
  EXPECT_EQ(Mix_PausedMusic(), 0);
  EXPECT_EQ(Title(), "Korvo Zap");
  machine_.present();
  machine_.pace();
  EXPECT_EQ(g_frozen.looks, 1) << "froze again with the focus back";
}

TEST_F(DesktopWindow, AStopRequestEndsTheFreeze) {
  Start(true);
  g_frozen.stop_at = 3;
  PushFocus(false);
  machine_.present();
  machine_.pace();
  EXPECT_EQ(g_frozen.looks, 3);
  EXPECT_EQ(Mix_PausedMusic(), 0);
}

TEST_F(DesktopWindow, AClosedWindowEndsTheFreezeAndThePresentSaysSo) {
  Start(true);
  PushFocus(false);
  machine_.present();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  machine_.pace();
  EXPECT_EQ(g_frozen.looks, 0);
  EXPECT_EQ(Mix_PausedMusic(), 0);
  EXPECT_FALSE(machine_.present()) << "the close was lost";
}

TEST_F(DesktopWindow, FocusRegainedBeforeThePassDoesNotFreeze) {
  Start(true);
  PushFocus(false);
  PushFocus(true);
  machine_.present();
  machine_.pace();
  EXPECT_EQ(g_frozen.looks, 0);
}

TEST_F(DesktopWindow, WithoutPauseOnFocusLossThePassesRunOn) {
  Start(false);
  PushFocus(false);
  machine_.present();
  machine_.pace();
  EXPECT_EQ(g_frozen.looks, 0);
  EXPECT_EQ(Mix_PausedMusic(), 0);
}

// The buttons of a pass are read after the wait for it: a press that came
// during the wait is in them, and a close taken with it ends the program at
// the present that follows.
class DesktopPass : public DesktopWindow {};

TEST_F(DesktopPass, APressDuringTheWaitIsInTheButtonsReadAfterIt) {
  Start(true);
  machine_.pace();
  machine_.present();
  PushKey(SDLK_LEFT);  // down and up again: a tap, between two presents
  machine_.await_buttons();
  EXPECT_EQ(machine_.buttons(), 1u << 2) << "the tap of LEFT was not read";
  EXPECT_EQ(machine_.buttons(), 0u) << "the tap counts for one pass";
}

TEST_F(DesktopPass, AClosedWindowSeenWhileAwaitingTheButtonsEndsAtThePresent) {
  Start(true);
  machine_.pace();
  machine_.present();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  machine_.await_buttons();
  machine_.pace();
  EXPECT_FALSE(machine_.present()) << "the close was lost";
}

}  // namespace
