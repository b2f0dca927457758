/*
 * Fills a Backend table with functions that need no screen, sound device or files. Pictures are
 * made from SheetPixel at the size found for their path, buttons come from a variable the tests
 * set, and presents are only counted. LoadMemoryAssets installs the table and then runs the game's
 * own loader on it. The buttons and the count are shared by the whole test program.
 */
#include "support/memory_backend.h"

#include <cstdio>
#include <cstring>

#include "shell/assets.h"
#include "state/assets.h"
#include "state/sheets.h"

namespace {

uint32_t g_buttons = 0;
// Nothing here sets this back, so a test should compare two readings rather than expect a count
// from 0.
long long g_presents = 0;

// The size the generator makes each picture.
SheetSize SizeOf(const char* path) {
  const struct {
    const char* handle;
    SheetSize size;
  } kSizes[] = {
      {"Sprites", sheet::kSprites},    {"title", sheet::kTitle}, {"font9", sheet::kFont9Sheet},
      {"font24", sheet::kFont25Sheet}, {"Clear", sheet::kClear}, {"Explo", sheet::kExplosions},
      {"Gameover", sheet::kGameOver},
  };
  for (const auto& s : kSizes) {
    // The table holds asset handles while the loader passes paths, so each handle is looked up
    // through AssetOf before comparing.
    if (std::strcmp(AssetOf(s.handle).path, path) == 0) return s.size;
  }
  return SheetSize{0, 0};
}

bool Init(const BackendOptions&, Error*) { return true; }
bool Open(Error*) { return true; }
void Nothing() {}
std::vector<std::string> NoKeys() { return {}; }
void NoHandler(DisplayLostHandler) {}

Picture* LoadPicture(const char* path, Error* error) {
  SheetSize size = SizeOf(path);
  Picture* p = NewPicture(size.w, size.h);
  if (!p) {
    Fail(error, "no picture is made for %s", path);
    return nullptr;
  }
  for (int y = 0; y < p->h; ++y) {
    for (int x = 0; x < p->w; ++x) p->pixels[y * p->w + x] = SheetPixel(x, y);
  }
  return p;
}

// Success with a null device: loading goes on as if the sound were there, and the playing
// functions ignore the pointer.
bool LoadSilence(const char*, void** device, Error*) {
  *device = nullptr;
  return true;
}

void NoDevice(void*) {}
void NoMusic(void*, int) {}
long long NoPace() { return 0; }
bool Present() {
  ++g_presents;
  return true;
}
uint32_t Buttons() { return g_buttons; }
bool NoScreenshot(const char* path, Error* error) { return Fail(error, "no screenshot %s in memory", path); }
void NoIcon(const char*, int, int, int, int) {}

Backend MakeBackend() {
  Backend b;
  b.init = Init;
  b.open_screen = Open;
  b.open_audio = Open;
  b.open_controls = Nothing;
  b.quit = Nothing;
  b.has_launcher = false;
  b.key_names = NoKeys;
  b.set_display_lost_handler = NoHandler;
  b.load_picture = LoadPicture;
  b.load_sound = LoadSilence;
  b.load_music = LoadSilence;
  b.free_sound = NoDevice;
  b.free_music = NoDevice;
  b.play_sound = NoDevice;
  b.play_music = NoMusic;
  b.halt_music = Nothing;
  b.pace = NoPace;
  b.present = Present;
  b.buttons = Buttons;
  b.save_screen_bmp = NoScreenshot;
  b.set_icon = NoIcon;
  return b;
}

}  // namespace

const Backend& MemoryBackend() {
  // Built on the first call and kept, so the reference stays valid for the rest of the program.
  static const Backend backend = MakeBackend();
  return backend;
}

uint16_t SheetPixel(int x, int y) {
  // 9 bits of x and 7 of y, turned so that neighbours differ in many bits;
  // the three values the tests look for are moved aside.
  uint32_t v = (static_cast<uint32_t>(x & 511) | (static_cast<uint32_t>(y & 127) << 9)) * 40503u;
  // The pattern repeats every 512 columns and 128 rows. At (1, 0) v is 40503, its upper half is 0,
  // and the pixel is 0x9E37; at (0, 0) it comes out 0 and is moved to 0x0421.
  uint16_t p = static_cast<uint16_t>(v ^ (v >> 16));
  if (p == 0x0000 || p == 0xFFFF || p == 0xF81F) p ^= 0x0421;
  return p;
}

void SetMemoryButtons(uint32_t mask) { g_buttons = mask; }
long long MemoryPresents() { return g_presents; }

bool LoadMemoryAssets() {
  // A failure is remembered too: later calls return false without loading again or repeating the
  // message.
  static int state = 0;  // 0 not tried, 1 loaded, -1 failed
  if (state == 0) {
    // The backend must be in place before LoadAssets, which gets its pictures and sounds through
    // it.
    UseBackend(MemoryBackend());
    Error error;
    state = LoadAssets(&error) ? 1 : -1;
    std::printf("\n");  // after the progress count
    if (state < 0) std::fprintf(stderr, "cannot make the game's files in memory: %s\n", error.text);
  }
  return state == 1;
}
