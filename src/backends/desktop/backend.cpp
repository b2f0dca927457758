// The desktop backend: SDL's steps, with the window, the controls, the
// pacing and the screenshots of this machine.
#include <cstdio>
#include <cstdlib>

#include "backends/desktop/desktop.h"
#include "backends/desktop/key_bindings.h"
#include "backends/sdl/sdl_backend.h"

namespace {

BackendOptions g_options;

void BeforeInit(const BackendOptions& options) {
  g_options = options;
  SetBindings(options.bindings);
  StartSoundLevels(options);
  ClearNotices();
  StartFocus();
  // Pads are numbered by their role, not by the make of the pad.
  if (options.pads) setenv("SDL12COMPAT_USE_GAME_CONTROLLERS", "1", 1);
  // Square pixels: the layer reads this when it starts, a setting already
  // in the environment is left alone.
  if (!options.headless) setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
}

// The window's events: its focus, the sound keys, then the rest of the keys.
void Event(const SDL_Event& event) {
  if (g_options.headless) return;
  FocusEvent(event);
  if (!SoundKeyEvent(event)) KeyEvent(event);
}

void AfterEvents() {
  RefreshControls();
  SoundKeysTick();
}

long long Pace() {
  WaitWhileInBackground();
  return PaceFrame();
}

// The buttons are read as late as the pass allows, with the events that
// came until then.
void AwaitButtons() {
  if (g_options.headless || g_options.unpaced) return;
  WaitWhileInBackground();
  AwaitNextPass();
  TakeEvents();
}

void ReportPlayerChoices(PlayerChoices* choices) {
  choices->volume_music = ChosenMusicVolume();
  choices->volume_effects = ChosenEffectsVolume();
  choices->fullscreen = FullscreenChosen();
}

Backend MakeBackend() {
  SdlDevice device;
  device.before_init = BeforeInit;
  device.video_flags = WindowVideoFlags;
  device.screen_opened = WindowOpened;
  device.open_controls = OpenControls;
  device.event = Event;
  device.after_events = AfterEvents;
  device.quit = CloseControls;
  device.overlay = DrawNotices;
  Backend b = SdlBackend(device);
  b.has_launcher = false;
  b.pace = Pace;
  b.await_buttons = AwaitButtons;
  b.buttons = ControlButtons;
  b.set_icon = SetWindowIcon;
  b.set_display_lost_handler = SetDisplayLostHandler;
  b.player_choices = ReportPlayerChoices;
  b.next_command = NextPlayerCommand;
  b.fast_forward_held = FastForwardHeld;
  b.set_title = SetWindowTitle;
  return b;
}

}  // namespace

const BackendOptions& DesktopOptions() { return g_options; }

const Backend& BuiltInBackend() {
  static const Backend backend = MakeBackend();
  return backend;
}
