// Videos through the ffmpeg command: the frames go down a pipe into a
// temporary video file as the run plays; when it is over, a second ffmpeg
// puts that video and the finished sound (a WAV file) into the container
// asked for, the video copied as it is.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "state/error.h"

enum class VideoKind { kMkv, kWebm, kMp4 };

// The kind of video a file name asks for, by its ending (.mkv, .webm, .mp4,
// in any case). False for any other name.
bool VideoKindOf(const std::string& path, VideoKind* kind);
// The program's path found through PATH, as the shell would; empty when it is
// not there.
std::string FindProgram(const std::string& name);

class VideoWriter {
 public:
  VideoWriter() = default;
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;
  ~VideoWriter() { Abandon(); }

  // Finds ffmpeg and makes the temporary folder; out_path should be
  // absolute. Returns false with a one-line reason.
  bool Open(const std::string& out_path, Error* error);
  // One frame: width x height pixels, 3 bytes (R, G, B) each, top row first.
  // ffmpeg is started with the first.
  bool Frame(const uint8_t* rgb, int width, int height, Error* error);
  // Ends the frames and writes out_path with the sound of wav_path.
  bool Finish(const std::string& wav_path, Error* error);
  // Stops ffmpeg and removes the temporary files.
  void Abandon();
  // Where a temporary copy of the sound can go, when no other is written.
  std::string TemporaryWav() const { return temp_dir_ + "/sound.wav"; }

 private:
  // Abandons the video; error becomes "cannot write OUT: " and the reason.
  bool Failed(const char* reason, Error* error);
  bool Wait(pid_t pid, Error* reason);

  std::string out_path_;
  VideoKind kind_ = VideoKind::kMkv;
  std::string ffmpeg_;
  std::string temp_dir_;
  pid_t encoder_ = -1;
  int pipe_ = -1;
  bool created_ = false;  // out_path_ did not exist before
};
