// WAV files of 16-bit stereo PCM at 44,100 Hz: reading the game's sound
// effects and writing the sound of an export.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "export/pcm.h"
#include "state/error.h"

// Reads a RIFF WAVE file whose samples are in the mixer's own format (PCM,
// 2 channels, 44,100 Hz, 16 bits). Any other format is refused: the game's
// effects are made in this one, and converting another would need a
// resampler of its own. Returns false with a one-line reason.
bool ReadWav(const std::string& path, Pcm* pcm, Error* error);
bool ParseWav(const uint8_t* data, size_t size, Pcm* pcm, Error* error);

// Writes a WAV file as its samples come. The header's sizes are written
// for the samples written so far when the file is finished. Every write is
// checked; a failure leaves its reason in Reason().
class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // Creates or replaces the file.
  bool Open(const std::string& path);
  // frames sample frames, interleaved.
  bool Write(const int16_t* samples, size_t frames);
  // Writes the header's sizes and closes the file.
  bool Finish();
  // Closes without finishing (the file is left as it is).
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  const char* Reason() const { return reason_.text; }
  // The largest number of sample frames a WAV file can hold (its sizes are 32 bits).
  static constexpr uint64_t kMaxFrames = (0xFFFFFFFFull - 36) / 4;

 private:
  bool Fail();
  std::FILE* file_ = nullptr;
  std::string path_;
  Error reason_;
  uint64_t frames_ = 0;
};
