// The pacing log (--pacing-log FILE): the time of every present on the
// monotonic clock, in seconds, one line each, to measure how evenly a window
// build shows its passes. Each line is written as it happens, so the log is
// complete up to the last present however the program ends.
#pragma once

#include <string>

#include "state/error.h"

// Creates the file. On failure returns false with "cannot write FILE: REASON".
bool OpenPacingLog(const std::string& path, Error* error);
// Adds a present's time (nanoseconds on the monotonic clock); does nothing
// without a log. False, after printing "korvozap: cannot write FILE: REASON",
// when the line cannot be written; the log is closed then.
bool LogPresentTime(long long monotonic_ns);
// Closes the log; false, after printing the message, when that fails. Does
// nothing once closed.
bool ClosePacingLog();
