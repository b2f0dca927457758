// What the command line asks of the harness: the run's inputs and outputs.
// The program's own options (shell/options.h) hold these and the rest.
#pragma once

#include <string>
#include <vector>

struct ScreenshotRequest {
  long long pass;
  std::string path;
};

struct HarnessOptions {
  bool headless = false;
  std::string input;          // buttons from this script instead of the keyboard
  std::string record;         // buttons of every pass written here
  std::string trace;          // one JSON line per present
  long long frames = -1;      // end after this many presents; -1 = never
  bool timedemo = false;      // play the input script unpaced and report the cost per pass
  std::string export_audio;   // the run's sound as a WAV file
  std::string export_frames;  // one PNG per pass in this folder
  std::string export_video;   // the run as a video (.mkv, .webm, .mp4) through ffmpeg
  std::vector<ScreenshotRequest> screenshots;
  std::string pacing_log;  // the monotonic time of every present written here
  long long start_at = 1;  // with input: passes before this one are played unseen and unheard
  bool replay = false;     // --replay: input is watched in the replay player
  // The replay player's commands from this file instead of keys.
  std::string replay_commands;
};

// True when the options ask for an export (--export-audio, -frames, -video).
inline bool Exporting(const HarnessOptions& options) {
  return !options.export_audio.empty() || !options.export_frames.empty() || !options.export_video.empty();
}
