// The command line.
#pragma once

#include <string>

#include "harness/run_options.h"
#include "shell/settings.h"
#include "state/display.h"
#include "state/error.h"

// The harness's options (harness/run_options.h) and the program's own.
struct Options : HarnessOptions {
  std::string data;  // folder holding gfx/ and sfx/
  int scale = 0;     // window scale; 0 = the largest that fits the desktop
  bool fullscreen = false;
  bool windowed = false;   // a window whatever the settings say; the later of the two options wins
  bool keep_runs = false;  // headless: keep the run in the data folder as a window does
  std::string data_home;   // the data folder of kept runs and the hall of fame
  bool scores = false;     // print the hall of fame and exit
  bool json = false;       // with scores: as JSON
  long long watch = 0;     // watch the N-th best game; 0 = none
  // --submit: a recording FILE (or the N-th best game) sent to the board.
  std::string submit;
  bool world = false;         // print the score board's top ten and exit
  long long watch_world = 0;  // watch the N-th game of the board's top ten; 0 = none
};

enum class ParseResult { kRun, kHelp, kVersion, kError };

// Parses argv. kHelp: usage was asked for; kVersion: the version; kError:
// error holds a one-line reason. Nothing is printed.
ParseResult ParseOptions(int argc, char** argv, Options* options, Error* error);
// The usage text, with the program name.
std::string Usage(const char* program);
// The line after a command-line error, pointing at the help.
std::string HelpHint(const char* program);
// "korvozap 1.0.0 (build ...)" and a newline.
std::string VersionText();
// The largest --scale accepted: kMaxScale (state/display.h).

// The settings with the command line's choices over them: --scale,
// --fullscreen and --windowed.
Settings ApplyCommandLine(Settings settings, const Options& options);
