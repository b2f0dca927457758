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
  // Pads are numbered by their role, not by the make of the pad.
  if (options.pads) setenv("SDL12COMPAT_USE_GAME_CONTROLLERS", "1", 1);
  // Square pixels: the layer reads this when it starts, a setting already
  // in the environment is left alone.
  if (!options.headless) setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
}

Backend MakeBackend() {
  SdlDevice device;
  device.before_init = BeforeInit;
  device.video_flags = WindowVideoFlags;
  device.screen_opened = WindowOpened;
  device.open_controls = OpenControls;
  device.event = KeyEvent;
  device.after_events = RefreshControls;
  device.quit = CloseControls;
  Backend b = SdlBackend(device);
  b.has_launcher = false;
  b.pace = PaceFrame;
  b.buttons = ControlButtons;
  b.set_icon = SetWindowIcon;
  b.set_display_lost_handler = SetDisplayLostHandler;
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
