// Pausing on focus loss: while the window is in the background the whole
// loop waits before the next pass, so no pass runs and nothing in play
// changes (the game's clock counts passes). The music and the effects pause
// with it, and the title says so. Only a loss of focus freezes: a window
// that never had the focus (some window systems give none) runs.
#include "backends/desktop/desktop.h"
#include "backends/sdl/sdl_backend.h"

namespace {

constexpr long long kLookNs = 20000000LL;  // how often a frozen game looks at its window's events

bool g_in_background = false;

// The events a frozen game takes for itself: focus, and the window to
// repaint. The rest stays queued for the present that follows.
constexpr Uint32 kFrozenEvents = SDL_ACTIVEEVENTMASK | SDL_VIDEOEXPOSEMASK;

void TakeFrozenEvents() {
  SDL_PumpEvents();
  SDL_Event events[16];
  int n;
  while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, kFrozenEvents)) > 0) {
    for (int i = 0; i < n; ++i) {
      if (events[i].type == SDL_VIDEOEXPOSE) {
        SDL_Flip(ScreenSurface());  // the last picture shown, again
      } else {
        FocusEvent(events[i]);
      }
    }
  }
}

bool QuitWaiting() {
  SDL_Event event;
  return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUITMASK) > 0;
}

}  // namespace

void StartFocus() { g_in_background = false; }

void FocusEvent(const SDL_Event& event) {
  if (event.type != SDL_ACTIVEEVENT || !(event.active.state & SDL_APPINPUTFOCUS)) return;
  g_in_background = event.active.gain == 0;
}

void WaitWhileInBackground() {
  const BackendOptions& options = DesktopOptions();
  // A timedemo measures, and is never held up.
  if (!g_in_background || !options.pause_on_focus_loss || options.headless || options.unpaced) return;
  PauseSound(true);
  SetTitleNote("paused while in the background");
  while (g_in_background) {
    // A closed window or a stop signal ends the freeze: the present that
    // follows ends the program.
    if (QuitWaiting() || (options.stop_requested && options.stop_requested())) break;
    SleepUntil(MonotonicNs() + kLookNs);
    TakeFrozenEvents();
  }
  SetTitleNote(nullptr);
  PauseSound(false);
}
