// The desktop machine's sound keys and its freeze on focus loss, with SDL's
// dummy video and sound drivers and events put into its queue: the mixer's
// volumes, the title's note, what the shell is told to save, and a pace
// that waits, with the music paused, until the focus comes back.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "draw/backend.h"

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
