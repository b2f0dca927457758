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
  long long retry = 30;    // seconds before a run the machine failed is tried again, times its tries
  long long nice = 10;     // how much lower than the board's answers verifications run
};

// The worker's loop, until a stop signal; returns the exit status.
int RunWorker(const WorkerOptions& options);
// The child's side: fences itself (Fence), reads a recording from standard
// input, plays it and writes the verdict as JSON on standard output.
// Returns the exit status.
int RunVerifyChild();

// How many times a run is tried when its verification could not be done
// (the machine busy or failing: a deadline missed, memory refused, a signal
// or a crash that is not the recording's doing) before it is left as "could
// not be verified", to be sent again; never a verdict.
constexpr int kMaxTries = 3;

// Plays one recording in a child process (RunVerifyChild) under the limits
// and in the sandbox (worker.cpp: an empty environment, the recording on
// its standard input, no other file open, a network namespace of its own
// where the kernel allows, a seccomp filter, no new privileges). renew is
// called about every lease / 3 seconds while it runs (false: give up, the
// run is no longer ours). False with the reason when no verdict came:
// *retry then says whether the run should be tried again later (the machine
// failed it) or given back at once (the worker was stopped, the lease lost).
// *cpu_microseconds: the CPU time (user and system) the child used, from
// its resource usage as it ended, verdict or not.
bool VerifyInChild(const WorkerOptions& options, const std::string& recording, bool (*renew)(void*), void* context,
                   Verdict* verdict, bool* retry, Error* error, long long* cpu_microseconds = nullptr);

// korvozap-board --sandbox-check PORT PATH: starts a child in the very
// sandbox of a verification, which tries what a hostile recording would
// (its environment, a TCP connection to 127.0.0.1:PORT, creating PATH, the
// files it has open) and prints one line for each; status 0 when every
// attempt was refused.
int RunSandboxCheck(const std::string& program, int port, const std::string& path);
int RunSandboxProbe(int port, const std::string& path);
