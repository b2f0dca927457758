// Sound effects and music. Every request is noted (the trace reports them)
// and handed to the machine's mixer.
#pragma once

// A loaded sound or piece of music: the asset's global name and the
// mixer's handle (null without a sound device: the requests are only noted).
struct Sound {
  const char* name;
  void* device;
};
struct Music {
  const char* name;
  void* device;
};

// Records from fixed pools, for the loader; null when the pool is full.
Sound* NewSound(const char* name, void* device);
Music* NewMusic(const char* name, void* device);
// Frees the mixer's handle too.
void FreeSound(Sound* sound);
// The music loaded under this global name, or null.
Music* MusicNamed(const char* name);
void FreeMusic(Music* music);

// The mixer's rules, which every machine's mixing keeps: effects play on the
// first free of kEffectChannels channels (dropped when all are busy), and
// music plays MusicPlays(loops) times: a negative count repeats it forever
// (-1), 0 and 1 play it once, n > 1 plays it n + 1 times.
constexpr int kEffectChannels = 8;
int MusicPlays(int loops);
// The loop count that asks the mixer for `plays` plays (-1: forever): the
// other way round. Two plays cannot be asked for (a count of 1 plays once),
// so 2 gives the count of three plays: a piece is never cut short.
int MusicLoopsFor(int plays);

// A sound effect on the first free channel, once, no time limit.
void PlaySound(Sound* sound);
// Music with a loop count: -1 repeats forever, 0 plays once.
void PlayMusic(Music* music, int loops);
void HaltMusic();

// The requests made since the last call to ClearAudioLog, in order.
struct AudioRequest {
  const char* name;  // the asset's global name, or null for a halt
  int loops;         // for music; kIsSound for a sound effect
};
constexpr int kIsSound = -1000;
int AudioLogCount();
const AudioRequest& AudioLogEntry(int i);
void ClearAudioLog();
