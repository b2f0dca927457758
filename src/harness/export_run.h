// Exporting a replayed run (--export-audio, --export-frames, --export-video):
// the harness's side of it, handing the exporter each presented pass.
#pragma once

#include <string>

#include "harness/run_options.h"
#include "state/error.h"

// Opens the outputs; called with the harness's other files, before the data
// folder becomes the working directory. *frames is --frames (-1 when not
// given) and becomes the length of the run: --frames, else the input
// script's (script_passes). Returns 0, or an exit status with the message in
// *error.
int ExportRunInit(const HarnessOptions& options, long long script_passes, long long* frames, Error* error);
// Once the assets are loaded: reads the sounds the mixer plays. False when
// a sound cannot be read (reported): the run then ends with status 1.
bool ExportRunStart();
// In the present step, before the screen is shown: the pass's screen and
// mixer requests go out. False when an output fails (reported): the run then
// ends with status 1.
bool ExportRunPresent();
// Completes the files with the passes run. Returns false when that failed
// (the failure is reported). A run stopped by a signal (stopped) says that it
// is finishing them, since ffmpeg may take seconds.
bool ExportRunClose(bool stopped);
// True while a stopped run finishes its export: the stop's watchdog lets it
// (a second signal still ends the program at once). Safe in a signal handler.
bool ExportRunFinishing();
