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

// A bar across the middle of the window, filled as far as the work has come,
// and the title saying what it is; the window's events are taken meanwhile,
// so that it can be closed, moved or switched to full screen.
bool ShowBusy(const char* what, long long done, long long total) {
  SDL_Surface* s = ScreenSurface();
  if (g_options.headless || !s) return true;
  const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
  static int shown_percent = -1;
  if (percent != shown_percent) {
    shown_percent = percent;
    char title[160];
    std::snprintf(title, sizeof title, "Korvo Zap \u00b7 %s \u00b7 %d %%", what, percent);
    SetWindowTitle(title);
    SDL_Rect all{0, 0, static_cast<Uint16>(s->w), static_cast<Uint16>(s->h)};
    SDL_FillRect(s, &all, SDL_MapRGB(s->format, 0, 0, 0));
    SDL_Rect frame{static_cast<Sint16>(s->w / 2 - 101), static_cast<Sint16>(s->h / 2 - 7), 202, 14};
    SDL_FillRect(s, &frame, SDL_MapRGB(s->format, 160, 160, 160));
    SDL_Rect inside{static_cast<Sint16>(frame.x + 1), static_cast<Sint16>(frame.y + 1), 200, 12};
    SDL_FillRect(s, &inside, SDL_MapRGB(s->format, 0, 0, 0));
    inside.w = static_cast<Uint16>(percent * 2);
    SDL_FillRect(s, &inside, SDL_MapRGB(s->format, 255, 255, 255));
    SDL_Flip(s);
  }
  bool open = true;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) open = false;
    Event(event);
  }
  AfterEvents();
  return open;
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
  device.without_pads = PadsBreakQuit;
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
  b.show_notice = ShowNotice;
  b.show_busy = ShowBusy;
  return b;
}

}  // namespace

const BackendOptions& DesktopOptions() { return g_options; }

const Backend& BuiltInBackend() {
  static const Backend backend = MakeBackend();
  return backend;
}
