/*
 * Keeps sound and music records in two fixed pools and passes play, halt and free requests to
 * Machine(). A slot with a null name is free, so freeing a record clears it for reuse, and old
 * pointers to it must be dropped first. Play and halt requests are logged before the device is
 * looked at, so a run without sound leaves the same log.
 */
#include "draw/audio.h"

#include <cstring>

#include "draw/backend.h"

namespace {

// The game loads nine sounds and five pieces of music once.
constexpr int kMaxSounds = 32;
constexpr int kMaxMusic = 16;
Sound g_sounds[kMaxSounds];
Music g_music[kMaxMusic];

constexpr int kMaxAudioLog = 256;
AudioRequest g_audio_log[kMaxAudioLog];
int g_audio_log_count = 0;

// Past 256 entries requests go unlogged but are still played. The name pointer is stored, not the
// text, so the text must outlive the log.
void LogAudio(const char* name, int loops) {
  if (g_audio_log_count < kMaxAudioLog) {
    g_audio_log[g_audio_log_count].name = name;
    g_audio_log[g_audio_log_count].loops = loops;
    ++g_audio_log_count;
  }
}

template <typename T, int N>
T* Take(T (&pool)[N], const char* name, void* device) {
  // The name must not be null, or the slot would still look free and be handed out again.
  for (T& slot : pool) {
    if (slot.name) continue;
    slot.name = name;
    slot.device = device;
    return &slot;
  }
  return nullptr;
}

}  // namespace

Sound* NewSound(const char* name, void* device) { return Take(g_sounds, name, device); }
Music* NewMusic(const char* name, void* device) { return Take(g_music, name, device); }

Music* MusicNamed(const char* name) {
  for (Music& m : g_music) {
    if (m.name && name && std::strcmp(m.name, name) == 0) return &m;
  }
  return nullptr;
}

void FreeSound(Sound* sound) {
  if (!sound) return;
  if (sound->device) Machine().free_sound(sound->device);
  *sound = Sound{nullptr, nullptr};
}

void FreeMusic(Music* music) {
  if (!music) return;
  if (music->device) Machine().free_music(music->device);
  *music = Music{nullptr, nullptr};
}

void PlaySound(Sound* sound) {
  LogAudio(sound->name, kIsSound);
  if (sound->device) Machine().play_sound(sound->device);
}

int MusicPlays(int loops) { return loops < 0 ? -1 : loops <= 1 ? 1 : loops + 1; }
// Five plays give a count of 4, which MusicPlays turns back into 5; zero plays give 0, which still
// plays once.
int MusicLoopsFor(int plays) { return plays < 0 ? -1 : plays <= 1 ? 0 : plays == 2 ? 2 : plays - 1; }

void PlayMusic(Music* music, int loops) {
  LogAudio(music->name, loops);
  if (music->device) Machine().play_music(music->device, loops);
}

void HaltMusic() {
  LogAudio(nullptr, 0);
  Machine().halt_music();
}

int AudioLogCount() { return g_audio_log_count; }
// i must lie between 0 and AudioLogCount() - 1.
const AudioRequest& AudioLogEntry(int i) { return g_audio_log[i]; }
void ClearAudioLog() { g_audio_log_count = 0; }
