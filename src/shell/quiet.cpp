#include "shell/quiet.h"

#include <cmath>

#include "draw/audio.h"
#include "draw/backend.h"
#include "export/ogg_music.h"
#include "state/assets.h"

namespace {

MusicPlace g_music;
const Backend* g_loud = nullptr;
Backend g_quiet;

void NoSound(void*) {}
void NoMusic(void*, int) {}
void NoHalt() {}

// The length of a piece of music in seconds, asked of its file once; 0 when
// it cannot be told.
double MusicSeconds(const char* name) {
  struct Known {
    const char* name;
    double seconds;
  };
  static Known known[16];
  static int count = 0;
  for (int i = 0; i < count; ++i) {
    if (known[i].name == name) return known[i].seconds;
  }
  double seconds = 0;
  if (!OggSeconds(AssetOf(name).path, &seconds)) seconds = 0;
  if (count < 16) known[count++] = Known{name, seconds};
  return seconds;
}

}  // namespace

void NoteMusic(long long pass) {
  for (int i = 0; i < AudioLogCount(); ++i) {
    const AudioRequest& r = AudioLogEntry(i);
    if (r.loops == kIsSound) continue;
    g_music = r.name ? MusicPlace{r.name, r.loops, pass} : MusicPlace{};
  }
}

MusicPlace CurrentMusicPlace() { return g_music; }
void SetMusicPlace(const MusicPlace& place) { g_music = place; }

bool Quiet() { return g_loud != nullptr; }

void BeginQuiet() {
  if (g_loud) return;
  g_loud = &Machine();
  g_quiet = *g_loud;
  g_quiet.play_sound = NoSound;
  g_quiet.play_music = NoMusic;
  g_quiet.halt_music = NoHalt;
  UseBackend(g_quiet);
}

void EndQuiet(long long next_pass) {
  if (g_loud) UseBackend(*g_loud);
  g_loud = nullptr;
  const Backend& machine = Machine();
  machine.halt_music();
  Music* music = g_music.name ? MusicNamed(g_music.name) : nullptr;
  if (!music || !music->device) return;
  // The handler of the pass that started it ran just before that pass was
  // shown: by the start of next_pass it has played this long.
  double seconds = static_cast<double>(next_pass - 1 - g_music.started) / 60.0;
  int loops = g_music.loops;
  double length = MusicSeconds(g_music.name);
  if (length > 0) {
    long long plays = static_cast<long long>(std::floor(seconds / length));
    if (loops >= 0) {
      if (plays > loops) return;  // played out
      loops -= static_cast<int>(plays);
    }
    seconds -= static_cast<double>(plays) * length;
  }
  machine.play_music_at(music->device, loops, seconds);
}
