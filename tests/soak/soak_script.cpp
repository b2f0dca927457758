// Writes a long random input script for soak runs: buttons held for random
// lengths, weighted so that games are really played: mostly fire while
// sweeping left and right, now and then a pause, a trip through the title
// menu's credit line, or SELECT back to the title and a new game. The title
// cursor is only ever moved down as part of a fixed down-release-up
// pattern, so EXIT can never be chosen and the run lasts its full length.
//
//   soak_script --seed N --passes N [--out FILE]
//
// The same seed always gives the same script.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// splitmix64: small, fast and the same on every machine.
struct Rng {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // lo ... hi, both included.
  long long Between(long long lo, long long hi) {
    return lo + static_cast<long long>(Next() % static_cast<uint64_t>(hi - lo + 1));
  }
  bool Chance(int per_mille) { return static_cast<int>(Next() % 1000) < per_mille; }
};

struct Writer {
  std::FILE* out;
  long long left;  // passes still to write
  void Run(long long count, const char* buttons) {
    if (left <= 0) return;
    if (count > left) count = left;
    std::fprintf(out, "%lld %s\n", count, buttons);
    left -= count;
  }
};

void Play(Rng& rng, Writer& w) {
  const char* kSteering[] = {"LEFT", "RIGHT", "-"};
  const char* kFiring[] = {"LEFT+X", "RIGHT+X", "X"};
  int choice = static_cast<int>(rng.Between(0, 999));
  if (choice < 700) {
    // Steering and firing: the bulk of the script.
    int dir = static_cast<int>(rng.Between(0, 2));
    w.Run(rng.Between(5, 90), rng.Chance(800) ? kFiring[dir] : kSteering[dir]);
  } else if (choice < 800) {
    w.Run(rng.Between(1, 40), "-");
  } else if (choice < 830) {
    // A pause during play, ended by a second START after a release (on the
    // title the first START chooses PLAY, elsewhere it does nothing).
    w.Run(1, "START");
    w.Run(rng.Between(1, 200), "-");
    w.Run(1, "START");
  } else if (choice < 850) {
    // The credit line: down, choose, back up, each after a release.
    w.Run(1, "DOWN");
    w.Run(1, "-");
    w.Run(rng.Between(1, 3), "X");
    w.Run(1, "-");
    w.Run(1, "UP");
    w.Run(1, "-");
  } else if (choice < 860) {
    w.Run(rng.Between(1, 20), rng.Chance(500) ? "UP" : "UP+X");
  } else if (choice < 866) {
    // SELECT back to the title and START for a new game. When a pause pair
    // was split by a change of screen and left the game paused, SELECT does
    // nothing and this START ends the pause instead.
    w.Run(1, "SELECT");
    w.Run(rng.Between(1, 60), "-");
    w.Run(1, "START");
    w.Run(rng.Between(1, 30), "-");
  } else {
    w.Run(rng.Between(20, 200), rng.Chance(700) ? "X" : "-");
  }
}

[[noreturn]] void Usage(const char* why) {
  if (why) std::fprintf(stderr, "soak_script: %s\n", why);
  std::fprintf(stderr, "usage: soak_script --seed N --passes N [--out FILE]\n");
  std::exit(2);
}

unsigned long long Number(const char* text, const char* name) {
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || !*text || *end || text[0] == '-') Usage((std::string(name) + " needs a whole number").c_str());
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long seed = 0, passes = 0;
  bool have_seed = false;
  const char* out_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (i + 1 >= argc) Usage("every option needs a value");
    if (!std::strcmp(argv[i], "--seed")) {
      seed = Number(argv[++i], "--seed");
      have_seed = true;
    } else if (!std::strcmp(argv[i], "--passes")) {
      passes = Number(argv[++i], "--passes");
    } else if (!std::strcmp(argv[i], "--out")) {
      out_path = argv[++i];
    } else {
      Usage((std::string("unknown option ") + argv[i]).c_str());
    }
  }
  if (!have_seed || passes == 0) Usage("--seed and --passes (at least 1) are needed");
  std::FILE* out = out_path ? std::fopen(out_path, "w") : stdout;
  if (!out) {
    std::fprintf(stderr, "soak_script: %s: %s\n", out_path, std::strerror(errno));
    return 1;
  }
  std::fprintf(out, "# soak script: seed %llu, %llu passes\n", seed, passes);
  Rng rng{seed};
  Writer w{out, static_cast<long long>(passes)};
  w.Run(1, "START");  // PLAY at once
  while (w.left > 0) Play(rng, w);
  if (std::fflush(out) != 0 || (out_path && std::fclose(out) != 0)) {
    std::fprintf(stderr, "soak_script: cannot write %s\n", out_path ? out_path : "the script");
    return 1;
  }
  return 0;
}
