// M, - and +: the player's volumes, set on the mixer at once and shown for a
// moment in a notice over the window's picture and in its title (never on
// the game's screen). The keys
// are the game's own and cannot be bound to its buttons.
#include "backends/desktop/desktop.h"
#include "backends/sdl/sdl_backend.h"
#include "draw/volume.h"

namespace {

constexpr long long kNoteNs = 2000000000LL;  // how long the title shows the volume

SoundLevels g_levels;
long long g_note_until = 0;  // 0: no note in the title

bool KeyOf(SDLKey key, SoundKey* sound_key) {
  switch (key) {
    case SDLK_m: *sound_key = SoundKey::kMute; return true;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: *sound_key = SoundKey::kDown; return true;
    case SDLK_EQUALS:
    case SDLK_PLUS:
    case SDLK_KP_PLUS: *sound_key = SoundKey::kUp; return true;
    default: return false;
  }
}

}  // namespace

void StartSoundLevels(const BackendOptions& options) {
  g_levels = SoundLevels();
  g_levels.music = options.volume_music;
  g_levels.effects = options.volume_effects;
  g_note_until = 0;
}

bool SoundKeyEvent(const SDL_Event& event) {
  SoundKey key;
  if (event.type != SDL_KEYDOWN || !KeyOf(event.key.keysym.sym, &key)) return false;
  g_levels = AfterSoundKey(g_levels, key);
  SetMixerVolumes(HeardMusic(g_levels), HeardEffects(g_levels));
  char note[64];
  DescribeSoundLevels(g_levels, note, sizeof note);
  SetTitleNote(note);
  ShowNotice(note);
  g_note_until = MonotonicNs() + kNoteNs;
  return true;
}

void SoundKeysTick() {
  if (g_note_until == 0 || MonotonicNs() < g_note_until) return;
  g_note_until = 0;
  SetTitleNote(nullptr);
}

int ChosenMusicVolume() { return g_levels.music; }
int ChosenEffectsVolume() { return g_levels.effects; }
