// Verification workers: each claims queued runs from the store, plays each
// in a child process with limits on CPU time and memory, and stores the
// verdict only while it still holds the run's lease, so that a run is
// verified exactly once even when a worker dies in the middle.
#pragma once

#include <string>

#include "board/records.h"
#include "state/error.h"

struct WorkerOptions {
  std::string program;     // this program, run again as the verifying child
  std::string database;    // the store's URL
  long long lease = 30;    // seconds a claim holds without renewal
  long long cpu = 120;     // CPU seconds a verification may use
  long long memory = 512;  // MiB of address space a verification may use
  double poll = 0.5;       // seconds between looks at an empty queue
};

// The worker's loop, until a stop signal; returns the exit status.
int RunWorker(const WorkerOptions& options);
// The child's side: reads a recording from standard input, plays it and
// writes the verdict as JSON on standard output. Returns the exit status.
int RunVerifyChild();

// Plays one recording in a child process (RunVerifyChild) under the limits.
// renew is called about every lease / 3 seconds while it runs (false: give
// up, the run is no longer ours); stop() true ends it at once. False with
// the reason when no verdict came for reasons other than the recording (the
// child could not be started, it was stopped).
bool VerifyInChild(const WorkerOptions& options, const std::string& recording, bool (*renew)(void*), void* context,
                   Verdict* verdict, Error* error);
