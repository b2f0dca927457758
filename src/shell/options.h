// The command line.
#pragma once

#include <string>
#include <vector>

#include "state/display.h"
#include "state/error.h"

struct ScreenshotRequest {
  long long pass;
  std::string path;
};

struct Options {
  bool headless = false;
  std::string input;      // buttons from this script instead of the keyboard
  std::string record;     // buttons of every pass written here
  std::string trace;      // one JSON line per present
  std::string data;       // folder holding gfx/ and sfx/
  long long frames = -1;  // end after this many presents; -1 = never
  int scale = 0;          // window scale; 0 = the largest that fits the desktop
  bool fullscreen = false;
  bool windowed = false;      // a window whatever the settings say; the later of the two options wins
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
  bool keep_runs = false;  // headless: keep the run in the data folder as a window does
  std::string data_home;   // the data folder of kept runs and the hall of fame
  bool scores = false;     // print the hall of fame and exit
  bool json = false;       // with scores: as JSON
  long long watch = 0;     // watch the N-th best game; 0 = none
  // --submit: a recording FILE (or the N-th best game) sent to the board.
  std::string submit;
};

enum class ParseResult { kRun, kHelp, kVersion, kError };

// Parses argv. kHelp: usage was asked for; kVersion: the version; kError:
// error holds a one-line reason. Nothing is printed.
ParseResult ParseOptions(int argc, char** argv, Options* options, Error* error);
// True when the options ask for an export (--export-audio, -frames, -video).
bool Exporting(const Options& options);
// The usage text, with the program name.
std::string Usage(const char* program);
// The line after a command-line error, pointing at the help.
std::string HelpHint(const char* program);
// "korvozap 1.0.0 (build ...)" and a newline.
std::string VersionText();
// The largest --scale accepted: kMaxScale (state/display.h).
