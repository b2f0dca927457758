#include "harness/quiet.h"

#include <cmath>

#include "draw/audio.h"
#include "draw/backend.h"
#include "export/ogg_music.h"
#include "state/assets.h"
#include "state/display.h"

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

MusicResume ResumeMusic(int loops, double seconds, double length) {
  if (length <= 0) return MusicResume{true, loops, seconds};
  const long long done = static_cast<long long>(std::floor(seconds / length));
  seconds -= static_cast<double>(done) * length;
  const int plays = MusicPlays(loops);
  if (plays < 0) return MusicResume{true, loops, seconds};
  if (done >= plays) return MusicResume{false, 0, 0};  // played out
  return MusicResume{true, MusicLoopsFor(plays - static_cast<int>(done)), seconds};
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
  double seconds = static_cast<double>(next_pass - 1 - g_music.started) / kPassesPerSecond;
  const MusicResume at = ResumeMusic(g_music.loops, seconds, MusicSeconds(g_music.name));
  if (at.playing) machine.play_music_at(music->device, at.loops, at.seconds);
}
