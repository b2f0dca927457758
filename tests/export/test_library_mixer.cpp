// The offline mix against the mixer library itself: the library plays into
// SDL's "disk" audio driver, which writes what it would have sent to a sound
// device into a file. The same requests must give the same samples, to the
// last bit: the music decoded as the library decodes it, the effects as it
// loads them, the channels taken and summed as it does.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "export/mixer.h"
#include "export/ogg_music.h"
#include "export/wav.h"
#include "support/run.h"

namespace {

std::string Asset(const std::string& name) { return std::string(KZ_ASSETS) + "/sfx/" + name; }

// Nine effects at once (the ninth finds no channel) over a music piece that
// plays twice: loud enough together that the sums clip.
const char* const kEffects[] = {"artifice.wav", "ohno.wav",    "okay.wav",   "oneup.wav", "hit.wav",
                                "shoot00.wav",  "shoot01.wav", "select.wav", "move.wav"};
constexpr int kMusicLoops = 2;  // which the library takes as three plays
constexpr const char* kMusic = "begin.ogg";

// What the library wrote, from its first sound to its last.
std::vector<int16_t> PlayThroughLibrary(const std::string& file) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);  // as fast as it can, nearly
  EXPECT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
  EXPECT_EQ(Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 4096), 0) << Mix_GetError();
  Mix_Music* music = Mix_LoadMUS(Asset(kMusic).c_str());
  EXPECT_NE(music, nullptr) << Mix_GetError();
  std::vector<Mix_Chunk*> chunks;
  for (const char* name : kEffects) {
    chunks.push_back(Mix_LoadWAV(Asset(name).c_str()));
    EXPECT_NE(chunks.back(), nullptr) << name << ": " << Mix_GetError();
  }
  if (!music || chunks.back() == nullptr) return {};
  // Everything starts in the same buffer.
  SDL_LockAudio();
  Mix_PlayMusic(music, kMusicLoops);
  for (Mix_Chunk* c : chunks) Mix_PlayChannelTimed(-1, c, 0, -1);
  SDL_UnlockAudio();
  while (Mix_PlayingMusic() || Mix_Playing(-1) > 0) SDL_Delay(5);
  SDL_Delay(50);
  Mix_CloseAudio();
  for (Mix_Chunk* c : chunks) Mix_FreeChunk(c);
  Mix_FreeMusic(music);
  SDL_Quit();
  std::string bytes = ReadText(file);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  }
  return samples;
}

// From the first frame that is not silent to the last.
std::vector<int16_t> Trimmed(const std::vector<int16_t>& s) {
  size_t first = 0, last = s.size();
  while (first < s.size() && s[first] == 0) ++first;
  while (last > first && s[last - 1] == 0) --last;
  first -= first % 2;
  last += last % 2;
  return std::vector<int16_t>(s.begin() + static_cast<long>(first), s.begin() + static_cast<long>(last));
}

TEST(LibraryMixer, TheOfflineMixGivesTheLibrarysOwnSamples) {
  TempDir dir;
  const std::vector<int16_t> played = Trimmed(PlayThroughLibrary(dir.File("played.raw")));
  ASSERT_FALSE(played.empty()) << "the library played nothing";

  Pcm music;
  std::vector<Pcm> effects(std::size(kEffects));
  Error error;
  ASSERT_TRUE(DecodeOgg(Asset(kMusic), &music, &error)) << error.text;
  for (size_t i = 0; i < effects.size(); ++i)
    ASSERT_TRUE(ReadWav(Asset(kEffects[i]), &effects[i], &error)) << error.text;
  OfflineMixer mixer;
  mixer.PlayMusic(&music, kMusicLoops);
  for (const Pcm& e : effects) mixer.PlaySound(&e);
  std::vector<int16_t> mixed(music.samples.size() * 3 + 2 * 44100);
  mixer.Mix(mixed.data(), mixed.size() / 2);
  ASSERT_FALSE(mixer.MusicPlaying());
  mixed = Trimmed(mixed);

  ASSERT_EQ(mixed.size(), played.size()) << "the music plays three times: " << music.frames() * 3 << " frames";
  size_t differ = 0, clipped = 0;
  for (size_t i = 0; i < mixed.size(); ++i) {
    differ += mixed[i] != played[i];
    clipped += mixed[i] == 32767 || mixed[i] == -32768;
  }
  EXPECT_EQ(differ, 0u) << "samples that differ";
  EXPECT_GT(clipped, 0u) << "the case should clip somewhere, to show the order of the sums";
}

}  // namespace
