/*
 * Holds the pointer to the backend in use, which Machine() returns and UseBackend replaces. It
 * starts at kNoMachine, whose start-up, loading and screenshot calls fail with a reason, while the
 * rest do nothing or return neutral values.
 */
#include "draw/backend.h"

#include <ctime>

namespace {

bool NoInit(const BackendOptions&, Error* error) { return Fail(error, "no machine to run on"); }
bool NoOpen(Error* error) { return Fail(error, "no machine to run on"); }
void Nothing() {}
Picture* NoPicture(const char* path, Error* error) {
  Fail(error, "no machine to load %s with", path);
  return nullptr;
}
bool NoSound(const char* path, void** device, Error* error) {
  *device = nullptr;
  return Fail(error, "no machine to load %s with", path);
}
void NoDevice(void*) {}
void NoMusic(void*, int) {}
// True, because false would tell the caller that the window was closed.
bool Shown() { return true; }
// The LL constant keeps the product in 64 bits: 2 s and 5 ns give 2000000005.
long long Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}
std::vector<std::string> NoKeys() { return {}; }
void NoHandler(DisplayLostHandler) {}
uint32_t NoButtons() { return 0; }
bool NoScreenshot(const char* path, Error* error) { return Fail(error, "no machine to write %s with", path); }
void NoIcon(const char*, int, int, int, int) {}

Backend NoMachine() {
  // Members not set below keep the defaults of the struct, such as a null player_choices.
  Backend b;
  b.init = NoInit;
  b.open_screen = NoOpen;
  b.open_audio = NoOpen;
  b.open_controls = Nothing;
  b.quit = Nothing;
  b.has_launcher = false;
  b.key_names = NoKeys;
  b.set_display_lost_handler = NoHandler;
  b.load_picture = NoPicture;
  b.load_sound = NoSound;
  b.load_music = NoSound;
  b.free_sound = NoDevice;
  b.free_music = NoDevice;
  b.play_sound = NoDevice;
  b.play_music = NoMusic;
  b.halt_music = Nothing;
  b.pace = Now;
  b.present = Shown;
  b.buttons = NoButtons;
  b.save_screen_bmp = NoScreenshot;
  b.set_icon = NoIcon;
  return b;
}

const Backend kNoMachine = NoMachine();
const Backend* g_backend = &kNoMachine;

}  // namespace

// Keeps the address, not a copy, so the backend must outlive its use.
void UseBackend(const Backend& backend) { g_backend = &backend; }
const Backend& Machine() { return *g_backend; }
