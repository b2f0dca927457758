// The browser backend: the game's own screen shown on a canvas, the page's
// keyboard and game pads, Web Audio, and 60 passes a second from the page's
// animation frames. The game's loops stay as they are: the program is built
// with emscripten's Asyncify, and each pass gives the page its turn while it
// waits for its time (kz_pace), also inside the title's and the pause's own
// loops.
#include "backends/browser/browser.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "backends/browser/keys.h"
#include "draw/asset_check.h"
#include "draw/audio.h"
#include "draw/backend.h"
#include "draw/bindings.h"
#include "draw/control_map.h"
#include "draw/file_output.h"

extern "C" void kz_key_code(int index, const char* code);

namespace {

constexpr int kMaxPads = 4;
constexpr int kPadButtons = kPadButtonCount;
constexpr int kPadAxes = kPadAxisCount;
constexpr int kPadWords = kPadButtons + kPadAxes;
constexpr int kKeyWords = (kMaxMachineKeys + 31) / 32;

BackendOptions g_options;
bool g_audio = false;
int32_t g_pad_state[kMaxPads * kPadWords];
uint32_t g_keys[kKeyWords];

const char* KeyName(int key) { return key < kBrowserKeyCount ? kBrowserKeys[key].name : nullptr; }

bool Unpaced() { return g_options.headless || g_options.unpaced; }

bool Init(const BackendOptions& options, Error*) {
  g_options = options;
  // The runtime starts with a umask of 0777, which would give every file the
  // game makes (the hall of fame's index) no permissions at all.
  umask(022);
  MapControls(options.bindings, kBrowserKeyCount, KeyName);
  return true;
}

bool OpenScreen(Error*) {
  for (int i = 0; i < kBrowserKeyCount; ++i) kz_key_code(i, kBrowserKeys[i].code);
  kz_open_screen(Unpaced() ? 1 : 0);
  return true;
}

bool OpenAudio(Error* error) {
  // A headless run plays silently, without a word (the page gives a replay
  // sound only when asked).
  if (g_options.headless) return true;
  g_audio = kz_audio_open(kEffectChannels) != 0;
  if (!g_audio) return Fail(error, "this browser has no Web Audio");
  return true;
}

void OpenControls() {}
void Quit() { kz_quit(); }

std::vector<std::string> KeyNames() {
  std::vector<std::string> names;
  for (int i = 0; i < kBrowserKeyCount; ++i) names.push_back(kBrowserKeys[i].name);
  return names;
}

void NoHandler(DisplayLostHandler) {}

// ---- files ---------------------------------------------------------------------

bool ReadWhole(const char* path, std::vector<uint8_t>* bytes, Error* error) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return Fail(error, "cannot open");
  bytes->clear();
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok ? true : Fail(error, "read error");
}

uint32_t Le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// A BMP file of the two kinds the game's sheets come in, converted as the
// library converts them onto the 5-6-5 screen: 5-6-5 pixels as they are, and
// 24-bit pixels keeping each channel's top bits; the colour key (magenta) is
// compared in the file's own format.
Picture* LoadPicture(const char* path, Error* error) {
  if (!CheckReadable(path, error) || !CheckBmpFile(path, error)) return nullptr;
  std::vector<uint8_t> v;
  if (!ReadWhole(path, &v, error)) return nullptr;
  const uint32_t offset = Le(&v[10], 4), header = Le(&v[14], 4);
  const int w = static_cast<int32_t>(Le(&v[18], 4));
  const int32_t h_signed = static_cast<int32_t>(Le(&v[22], 4));
  const int h = h_signed < 0 ? -h_signed : h_signed;
  const int bits = static_cast<int>(Le(&v[28], 2));
  const uint32_t compression = Le(&v[30], 4);
  bool is565 = false;
  if (bits == 16 && compression == 3) {
    // The masks follow a 40-byte header; a larger header holds them itself.
    const size_t at = 14 + 40;
    is565 = (header >= 52 || v.size() >= at + 12) && Le(&v[at], 4) == 0xF800 && Le(&v[at + 4], 4) == 0x07E0 &&
            Le(&v[at + 8], 4) == 0x001F;
  }
  if (!is565 && !(bits == 24 && compression == 0)) {
    Fail(error, "this build reads 5-6-5 and 24-bit BMP pictures only (this one has %d bits a pixel)", bits);
    return nullptr;
  }
  const size_t pitch = (static_cast<size_t>(w) * (bits / 8) + 3) & ~static_cast<size_t>(3);
  if (w <= 0 || h <= 0 || offset + pitch * h > v.size()) {
    Fail(error, "the picture is cut short");
    return nullptr;
  }
  Picture* p = NewPicture(w, h);
  if (!p) {
    Fail(error, "no room for a picture of %d x %d", w, h);
    return nullptr;
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = &v[offset + pitch * (h_signed < 0 ? y : h - 1 - y)];
    uint16_t* to = p->pixels + static_cast<size_t>(y) * w;
    uint8_t* clear = p->clear + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      if (is565) {
        to[x] = static_cast<uint16_t>(Le(row + 2 * x, 2));
        clear[x] = to[x] == 0xF81F;
      } else {
        const uint32_t c = Le(row + 3 * x, 3);
        to[x] = NarrowPixel(c);
        clear[x] = c == 0xFF00FF;
      }
    }
  }
  return p;
}

// The page decodes the sound; its handle (1 and up) is the device.
bool LoadAudio(const char* path, void** device, bool music, Error* error) {
  *device = nullptr;
  if (!CheckReadable(path, error) || !(music ? CheckOggFile(path, error) : CheckWavFile(path, error))) return false;
  if (!g_audio) return true;
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, &bytes, error)) return false;
  int handle = kz_load_audio(bytes.data(), static_cast<int>(bytes.size()), music ? 1 : 0);
  if (handle <= 0) return Fail(error, "the browser cannot decode it");
  *device = reinterpret_cast<void*>(static_cast<intptr_t>(handle));
  return true;
}
bool LoadSound(const char* path, void** device, Error* error) { return LoadAudio(path, device, false, error); }
bool LoadMusic(const char* path, void** device, Error* error) { return LoadAudio(path, device, true, error); }
void FreeAudio(void*) {}

int Handle(void* device) { return static_cast<int>(reinterpret_cast<intptr_t>(device)); }
void PlaySound(void* device) {
  if (g_audio && device) kz_play_sound(Handle(device));
}
void PlayMusic(void* device, int loops) {
  if (g_audio && device) kz_play_music(Handle(device), loops, MusicPlays(loops));
}
void HaltMusic() {
  if (g_audio) kz_halt_music();
}

// ---- the pass ------------------------------------------------------------------

long long Pace() { return static_cast<long long>(kz_pace(Unpaced() ? 1 : 0) * 1e6); }

bool Present() {
  kz_show(screen->pixels, kScreenWidth, kScreenHeight);
  return true;
}

bool PadButtonHeld(const void* pad, int index) {
  return index >= 0 && index < kPadButtons && static_cast<const int32_t*>(pad)[index] != 0;
}
int PadAxis(const void* pad, int index) {
  return index >= 0 && index < kPadAxes ? static_cast<const int32_t*>(pad)[kPadButtons + index] : 0;
}

uint32_t Buttons() {
  kz_keys(g_keys, kKeyWords);
  uint32_t mask = 0;
  for (int key = 0; key < kBrowserKeyCount; ++key) {
    if (g_keys[key / 32] >> (key % 32) & 1) mask |= MappedKeyButtons(key);
  }
  if (!g_options.pads) return mask;
  const int pads = kz_pads(g_pad_state, kMaxPads, kPadButtons, kPadAxes);
  for (int i = 0; i < pads && i < kMaxPads; ++i) {
    mask |= MappedPadButtons(&g_pad_state[i * kPadWords], PadReader{PadButtonHeld, PadAxis});
  }
  return mask;
}

// A 24-bit BMP of the screen, widened as the desktop's screenshots are.
bool SaveScreenBmp(const char* path, Error* error) {
  static uint8_t rgb[kScreenWidth * kScreenHeight * 3];
  static uint8_t bmp[54 + kScreenWidth * kScreenHeight * 3];
  ScreenToRgb(rgb);
  const uint32_t size = sizeof bmp, data = kScreenWidth * kScreenHeight * 3;
  const uint32_t fields[] = {0, 54, 40, kScreenWidth, kScreenHeight};
  std::memset(bmp, 0, 54);
  bmp[0] = 'B';
  bmp[1] = 'M';
  auto put = [](uint8_t* at, uint32_t value, int n) {
    for (int i = 0; i < n; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(bmp + 2, size, 4);
  put(bmp + 10, fields[1], 4);
  put(bmp + 14, fields[2], 4);
  put(bmp + 18, fields[3], 4);
  put(bmp + 22, fields[4], 4);
  put(bmp + 26, 1, 2);
  put(bmp + 28, 24, 2);
  put(bmp + 34, data, 4);
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint8_t* from = rgb + static_cast<size_t>(kScreenHeight - 1 - y) * kScreenWidth * 3;
    uint8_t* to = bmp + 54 + static_cast<size_t>(y) * kScreenWidth * 3;
    for (int x = 0; x < kScreenWidth; ++x) {
      to[3 * x] = from[3 * x + 2];
      to[3 * x + 1] = from[3 * x + 1];
      to[3 * x + 2] = from[3 * x];
    }
  }
  if (!WriteWholeFile(path, bmp, sizeof bmp)) return Fail(error, "cannot write the file");
  return true;
}

void NoIcon(const char*, int, int, int, int) {}

Backend MakeBackend() {
  Backend b;
  b.init = Init;
  b.open_screen = OpenScreen;
  b.open_audio = OpenAudio;
  b.open_controls = OpenControls;
  b.quit = Quit;
  b.has_launcher = false;
  b.key_names = KeyNames;
  b.set_display_lost_handler = NoHandler;
  b.load_picture = LoadPicture;
  b.load_sound = LoadSound;
  b.load_music = LoadMusic;
  b.free_sound = FreeAudio;
  b.free_music = FreeAudio;
  b.play_sound = PlaySound;
  b.play_music = PlayMusic;
  b.halt_music = HaltMusic;
  b.pace = Pace;
  b.present = Present;
  b.buttons = Buttons;
  b.save_screen_bmp = SaveScreenBmp;
  b.set_icon = NoIcon;
  return b;
}

}  // namespace

const Backend& BuiltInBackend() {
  static const Backend backend = MakeBackend();
  return backend;
}
