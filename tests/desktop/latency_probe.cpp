// The measuring tool of scripts/latency.sh, on the monotonic clock the
// game's pacing log uses (nanoseconds):
//   latency_probe keys COUNT KEYSYM   presses the key COUNT times through
//       XTest on $DISPLAY, at random moments 200 to 400 ms apart, each held
//       120 ms; prints "TIME" for each press, taken just before it is sent.
//   latency_probe watch FILE SECONDS  looks at FILE's size every 0.2 ms for
//       SECONDS; prints "TIME SIZE" whenever the size changed.
//   latency_probe onsets FILE         reads FILE as 16-bit stereo samples and
//       prints the byte offset of every sound that starts after at least
//       100 ms of exact silence (the first sample frame that is not zero).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

namespace {

long long Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

void SleepUntil(long long ns) {
  timespec until{static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

int Keys(int count, const char* keysym_name) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "latency_probe: cannot open the display\n");
    return 1;
  }
  int event, error, major, minor;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "latency_probe: the display has no XTest\n");
    return 1;
  }
  KeySym keysym = XStringToKeysym(keysym_name);
  KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
  if (code == 0) {
    std::fprintf(stderr, "latency_probe: no key %s on the display\n", keysym_name);
    return 1;
  }
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<long long> gap(200000000LL, 400000000LL);
  long long at = Now();
  for (int i = 0; i < count; ++i) {
    at += gap(random);
    SleepUntil(at);
    long long pressed = Now();
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XFlush(display);
    std::printf("%lld\n", pressed);
    std::fflush(stdout);
    SleepUntil(pressed + 120000000LL);  // held for several passes, also on a busy machine
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    at = Now();
  }
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}

int Watch(const char* path, double seconds) {
  long long end = Now() + static_cast<long long>(seconds * 1e9);
  long long last = -1;
  for (long long t = Now(); t < end; t = Now()) {
    struct stat st;
    long long size = stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    if (size != last) {
      std::printf("%lld %lld\n", t, size);
      std::fflush(stdout);
      last = size;
    }
    SleepUntil(t + 200000LL);
  }
  return 0;
}

int Onsets(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "latency_probe: cannot read %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  constexpr long long kSilentFrames = 4410;  // 100 ms at 44100 a second
  long long frame = 0, silent = kSilentFrames;
  short sample[2];
  while (std::fread(sample, sizeof sample, 1, f) == 1) {
    if (sample[0] == 0 && sample[1] == 0) {
      ++silent;
    } else {
      if (silent >= kSilentFrames) std::printf("%lld\n", frame * static_cast<long long>(sizeof sample));
      silent = 0;
    }
    ++frame;
  }
  std::fclose(f);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "keys") == 0) return Keys(std::atoi(argv[2]), argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "watch") == 0) return Watch(argv[2], std::atof(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "onsets") == 0) return Onsets(argv[2]);
  std::fprintf(stderr,
               "usage: latency_probe keys COUNT KEYSYM | latency_probe watch FILE SECONDS | "
               "latency_probe onsets FILE\n");
  return 2;
}
