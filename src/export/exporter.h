// Exporting a run: each presented pass gives one picture of the screen and
// 1/60 s of sound, mixed offline from the mixer requests of that pass. The
// pictures go into PNG files and the sound into a WAV file, or both into a
// video made by the ffmpeg command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/mixer.h"
#include "export/pcm.h"
#include "export/video.h"
#include "export/wav.h"

constexpr int kExportWidth = 320;
constexpr int kExportHeight = 240;

struct ExportSettings {
  std::string audio;     // WAV file of the sound; empty: none
  std::string frames;    // folder of one PNG per pass; empty: none
  std::string video;     // .mkv, .webm or .mp4; empty: none
  long long passes = 0;  // the length of the run, for the progress shown
};

// The PNG file of a pass in an --export-frames folder: DIR/pass-000001.png.
std::string ExportFrameName(const std::string& dir, long long pass);

class RunExporter {
 public:
  // Creates the outputs (relative names are taken from the working
  // directory of this call) and finds ffmpeg for a video. Returns false with
  // a one-line message.
  bool Open(const ExportSettings& settings, Error* error);
  bool WantsSound() const { return sound_; }
  bool WantsPictures() const { return !settings_.frames.empty() || !settings_.video.empty(); }
  // A sound the mixer requests may name: an effect (WAV) or music (Ogg
  // Vorbis), from the file at path (relative to the working directory).
  bool AddSound(const char* name, const char* path, bool music, Error* error);
  // A mixer request of the coming pass, in order: a sound or music by its
  // name (loops for music), or a halt of the music (name null).
  void Request(const char* name, int loops);
  // The pass is presented: its screen (kExportWidth x kExportHeight, R, G, B
  // bytes, top row first) and its sound go out. False with a one-line
  // message ("cannot write FILE: REASON") when an output fails; the export is
  // then abandoned.
  bool Pass(const uint8_t* rgb, Error* error);
  // Ends the progress line, for a message of its own before Finish.
  void EndProgress() { ShowProgress(true); }
  // Completes the files with the passes so far.
  bool Finish(Error* error);
  // Stops without completing the files; temporary files are removed.
  void Abandon();
  bool IsOpen() const { return open_; }
  long long passes() const { return pass_; }

 private:
  struct Clip {
    std::string name;
    bool music;
    Pcm pcm;
  };
  // Abandons the export; error becomes "cannot write PATH: REASON".
  bool Failed(const std::string& path, const char* reason, Error* error);
  void ShowProgress(bool done);
  void EndProgressLine();

  bool open_ = false;
  bool sound_ = false;
  ExportSettings settings_;
  std::vector<Clip> clips_;
  OfflineMixer mixer_;
  WavWriter wav_;
  VideoWriter video_;
  bool video_on_ = false;
  long long pass_ = 0;
  std::vector<int16_t> mix_;  // one pass of sound
  std::string frame_path_;
  bool progress_ = false;
  int shown_percent_ = -1;
};
