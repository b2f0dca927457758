// kPassesPerSecond passes a second (state/display.h) on a schedule counted from a fixed start, so that a pass
// let through a little late does not push every later one back. Lateness is
// made up gently: no pass follows the one before sooner than kMinGapNs, so the
// picture never races through passes to catch up. A pass more than a whole
// pass late (a busy or suspended machine, a dragged window) starts the
// schedule afresh from itself: the game slows for that moment instead.
//
// A pass begins as late as it can: the wait comes before its buttons are read
// (AwaitNextPass), not after it was computed, so that what it shows answers
// the newest press. It begins a margin before its present is due, the
// longest a pass has needed lately from its beginning to being ready (the
// events, the game's step, and any lateness of its beginning) and a little
// more; the rest of the wait comes before the present (PaceFrame).
//
// Both waits keep their moment even when the system wakes the process late:
// they sleep until a little before it (the latest the system woke the
// process lately, and a little more) and wait the rest awake, so that the
// margin need not cover the system's lateness too; at most kMaxGuardNs
// before it. Under the ordinary scheduler, when the system has lately been
// later than that (a machine swamped by other work), a wait sleeps to its
// moment instead: waiting awake would only spend the share of the processor
// the game needs for its passes. A game on the real-time scheduler keeps
// its processor while it waits awake.
#include <sched.h>

#include <cerrno>
#include <ctime>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "backends/desktop/desktop.h"
#include "state/display.h"

namespace {

constexpr long long kSecondNs = 1000000000LL;
constexpr long long kPassNs = kSecondNs / kPassesPerSecond;
constexpr long long kMinGapNs = kPassNs * 3 / 4;
bool g_pacing_started = false;
long long g_pace_start = 0;  // nanoseconds on the monotonic clock
long long g_paced_frames = 0;
long long g_last_present = 0;

// The longest of what the last two seconds' passes measured, each counted
// less by `fading` for every pass since (so that one slow pass does not
// hold the margin up for two whole seconds); `first` until any was. A pass
// held up for longer than a pass (a stopped or swamped process) says
// nothing of what a pass costs: its lateness restarts the schedule.
class Recent {
 public:
  constexpr Recent(long long first, long long fading) : first_(first), fading_(fading) {}
  void Note(long long ns) {
    if (!filled_) {
      for (long long& v : values_) v = first_;
      filled_ = true;
    }
    if (ns > kPassNs) return;
    values_[next_] = ns < 0 ? 0 : ns;
    next_ = (next_ + 1) % kKept;
  }
  long long Longest() const {
    if (!filled_) return first_;
    long long longest = 0;
    for (int age = 0; age < kKept; ++age) {
      long long v = values_[(next_ - 1 - age + 2 * kKept) % kKept] - age * fading_;
      longest = v > longest ? v : longest;
    }
    return longest;
  }

 private:
  static constexpr int kKept = 2 * kPassesPerSecond;
  long long first_;
  long long fading_;
  long long values_[kKept] = {};
  int next_ = 0;
  bool filled_ = false;
};

// What a pass needed from its planned beginning to being ready; before any
// was measured, a quarter of a pass. A need counts 0.05 ms less for each
// pass since (3 ms a second): a pass that needed 1 ms holds the margin up
// for a third of a second, one held up for 5 ms, for 1.7 seconds.
Recent g_needs(kPassNs / 4, 50000);
constexpr long long kMarginSlackNs = 250000;  // over the longest need
constexpr long long kMaxMarginNs = kPassNs / 2;
long long g_began_at = 0;  // when the pass now computed was to begin; 0: it did not wait

// How late the system woke the process from its sleeps.
Recent g_wakes(200000, 0);
constexpr long long kGuardSlackNs = 100000;  // over the latest waking
constexpr long long kMaxGuardNs = 1000000;
bool g_realtime = false;  // the process runs on the real-time scheduler

bool Unpaced() {
  const BackendOptions& options = DesktopOptions();
  return options.headless || options.unpaced;
}

// When the next pass is to be presented: on the schedule, and not sooner
// than kMinGapNs after the last one.
long long NextPresentAt() {
  long long due = g_pace_start + (g_paced_frames + 1) * kSecondNs / kPassesPerSecond;
  return due > g_last_present + kMinGapNs ? due : g_last_present + kMinGapNs;
}

long long Margin() {
  long long margin = g_needs.Longest() + kMarginSlackNs;
  return margin < kMaxMarginNs ? margin : kMaxMarginNs;
}

// Waits until the moment at (or later, when the process is held up), and
// returns the time then.
long long WaitUntil(long long at) {
  long long guard = g_wakes.Longest() + kGuardSlackNs;
  if (guard > kMaxGuardNs) guard = g_realtime ? kMaxGuardNs : 0;
  long long wake = at - guard;
  long long now = MonotonicNs();
  if (wake > now) {
    SleepUntil(wake);
    now = MonotonicNs();
    g_wakes.Note(now - wake);
  }
  while (now < at) now = MonotonicNs();
  return now;
}

}  // namespace

long long MonotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kSecondNs + now.tv_nsec;
}

void SleepUntil(long long ns) {
  timespec until{static_cast<time_t>(ns / kSecondNs), static_cast<long>(ns % kSecondNs)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void AwaitNextPass() {
  if (Unpaced() || !g_pacing_started) return;
  long long begin = NextPresentAt() - Margin();
  long long now = MonotonicNs();
  if (begin > now) {
    WaitUntil(begin);
  } else {
    begin = now;
  }
  g_began_at = begin;
}

long long PaceFrame() {
  long long now = MonotonicNs();
  if (Unpaced()) return now;
  if (g_began_at != 0) g_needs.Note(now - g_began_at);
  g_began_at = 0;
  if (g_pacing_started) {
    long long at = NextPresentAt();
    long long due = g_pace_start + ++g_paced_frames * kSecondNs / kPassesPerSecond;
    if (at > now) now = WaitUntil(at);
    // (Also late when the process was held up during the wait itself.)
    if (now - due <= kPassNs) {
      g_last_present = now;
      return now;
    }
  }
  // The first pass, or one more than a pass late: the schedule starts here.
#ifdef __linux__
  // Woken when asked, not up to 50 microseconds after, as the system may.
  if (!g_pacing_started) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
  if (!g_pacing_started) {
    int policy = sched_getscheduler(0);
    g_realtime = policy == SCHED_FIFO || policy == SCHED_RR;
  }
  g_pacing_started = true;
  g_pace_start = now;
  g_paced_frames = 0;
  g_last_present = now;
  return now;
}
