/*
 * Measures a run from clock readings taken at both ends. The start call stores wall, process CPU
 * and thread CPU time, and the report subtracts them from new readings. Start and report have to
 * run on the same thread, because the thread clock counts its caller alone.
 */
#include "harness/timedemo.h"

#include <time.h>

#include <cstdio>

namespace {

bool g_started = false;
bool g_presented = false;
timespec g_wall_start, g_process_start, g_thread_start, g_first_present;

timespec Now(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return t;
}

// The nanosecond part may be negative and the sum still holds: from 1.9 s to 2.1 s is 1 - 0.8 =
// 0.2.
double Seconds(const timespec& from, const timespec& to) {
  return static_cast<double>(to.tv_sec - from.tv_sec) + static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e9;
}

}  // namespace

void TimedemoStart() {
  g_started = true;
  g_wall_start = Now(CLOCK_MONOTONIC);
  g_process_start = Now(CLOCK_PROCESS_CPUTIME_ID);
  g_thread_start = Now(CLOCK_THREAD_CPUTIME_ID);
}

void TimedemoPresented() {
  if (g_presented) return;
  g_presented = true;
  g_first_present = Now(CLOCK_MONOTONIC);
}

void TimedemoReport(long long passes) {
  if (!g_started) return;
  timespec wall = Now(CLOCK_MONOTONIC);
  timespec process = Now(CLOCK_PROCESS_CPUTIME_ID);
  timespec thread = Now(CLOCK_THREAD_CPUTIME_ID);
  double seconds = Seconds(g_wall_start, wall);
  // With zero passes the divisor becomes 1, so the CPU figures stay finite.
  double n = passes > 0 ? static_cast<double>(passes) : 1.0;
  std::fprintf(stderr,
               "timedemo: %lld passes in %.3f s, %.1f passes/s, %.1f us CPU per pass (%.1f us on the game's "
               "thread)\n",
               passes, seconds, seconds > 0 ? static_cast<double>(passes) / seconds : 0.0,
               Seconds(g_process_start, process) * 1e6 / n, Seconds(g_thread_start, thread) * 1e6 / n);
  if (g_presented) {
    std::fprintf(stderr, "timedemo: first pass presented at %.6f s on the monotonic clock\n",
                 static_cast<double>(g_first_present.tv_sec) + static_cast<double>(g_first_present.tv_nsec) / 1e9);
  }
}
