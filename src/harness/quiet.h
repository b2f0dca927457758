// Passes played unseen and unheard: those before --start-at's pass and those
// a seek of the replay player plays through. The game runs them as ever, but
// its sound requests reach no mixer; when the passes to be shown come, the
// music the game would be playing by then is started again, at its place.
#pragma once

// What the game's music is doing: the piece last started (null when halted
// or none yet), its loop count and the pass whose handler started it.
struct MusicPlace {
  const char* name = nullptr;
  int loops = 0;
  long long started = 0;
};

// Follows the music through this pass's sound requests; called by the
// present step before the request log is emptied.
void NoteMusic(long long pass);
MusicPlace CurrentMusicPlace();
void SetMusicPlace(const MusicPlace& place);

// Where a piece started with `loops` (play_music's count) stands after
// `seconds` of playing, for a piece `length` seconds long (0: not known):
// whether it still plays, the loop count that plays what is left of it, and
// the place in the piece. Plays and loop counts are the mixer's
// (MusicPlays in draw/audio.h).
struct MusicResume {
  bool playing;
  int loops;
  double seconds;
};
MusicResume ResumeMusic(int loops, double seconds, double length);

// The machine's sound silenced for the passes to come.
void BeginQuiet();
// The machine's sound again, before pass `next_pass`: the music started at
// the place the game's own requests would have it by then (kPassesPerSecond,
// state/display.h), or none when a piece played once is over.
void EndQuiet(long long next_pass);
bool Quiet();
