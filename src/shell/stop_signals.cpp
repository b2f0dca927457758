#include "shell/stop_signals.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include "harness/export_run.h"
#include "harness/harness.h"

namespace {

// The first stop signal taken, 0 before. Handlers may run on any thread, so
// the first one claims it with a compare-and-swap (on ARMv5, which has no
// such instruction, the compiler calls the kernel's helper for it, which is
// safe in a signal handler; std::atomic would not promise to be lock-free
// there).
volatile sig_atomic_t g_first = 0;

// Ends the process as the signal would have had the game not caught it.
// Only async-signal-safe calls from here on.
void EndBySignal(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);  // only if the signal could not be delivered
}

void OnStopSignal(int signal_number) {
  if (__sync_val_compare_and_swap(&g_first, 0, signal_number) != 0) EndBySignal(signal_number);
  RequestStop();
  // alarm() is this same timer, which is safe here; it only counts whole
  // seconds.
  itimerval watchdog{};
  watchdog.it_value.tv_sec = kStopGraceMs / 1000;
  watchdog.it_value.tv_usec = (kStopGraceMs % 1000) * 1000;
  setitimer(ITIMER_REAL, &watchdog, nullptr);
}

void OnWatchdog(int) {
  if (ExportRunFinishing()) return;  // it takes the time ffmpeg needs; it says so
  static const char kMessage[] = "korvozap: the clean stop did not finish in time; ending at once\n";
  ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
  int first = g_first;
  EndBySignal(first ? first : SIGTERM);
}

void Install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  if (handler == OnStopSignal) {
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
  }
  // Reads and writes the game is in the middle of carry on.
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void InstallStopSignals() {
  // A trace or recording piped into a reader that went away is a write error
  // to report like any other, not a reason to vanish without a word.
  signal(SIGPIPE, SIG_IGN);
  Install(SIGALRM, OnWatchdog);
  Install(SIGINT, OnStopSignal);
  Install(SIGTERM, OnStopSignal);
}
