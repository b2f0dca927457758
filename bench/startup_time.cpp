// Start-up figures: the time from starting the game's process to its first
// presented pass (headless, the median of several runs), and the time the
// asset generator takes to write all 21 files.
//
//   startup_time GAME DATA_DIR [RUNS] [GENERATOR SOURCES_DIR]
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The monotonic clock is shared by all processes, so a time taken here can be subtracted from one
// taken in a child on the same clock.
double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs a program; returns its standard error, or fails.
std::string Run(const std::vector<std::string>& args, int* status) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::exit(1);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    // The pointers in argv borrow the strings of args, which stay alive until execv replaces the
    // process; execv needs the closing null.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit leaves the stdio buffers copied from the parent
    // unflushed, and 127 reaches the caller as the status.
    _exit(127);
  }
  // While the parent holds this write end, read never reports the end of the pipe and the loop
  // below would not finish.
  close(pipe_fds[1]);
  std::string err;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) err.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int w = 0;
  // Waiting comes after the pipe is drained, since a child blocked on a full pipe would never
  // exit. A child ended by a signal gives status 128.
  waitpid(pid, &w, 0);
  *status = WIFEXITED(w) ? WEXITSTATUS(w) : 128;
  return err;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // 11 values give index 5, the middle one; an even count gives the upper of the middle two, so 4
  // values give index 2.
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: startup_time GAME DATA_DIR [RUNS] [GENERATOR SOURCES_DIR]\n");
    return 2;
  }
  const std::string game = argv[1], data = argv[2];
  const int runs = argc >= 4 ? std::atoi(argv[3]) : 11;
  char script[] = "/tmp/korvozap-startup-XXXXXX";
  int fd = mkstemp(script);
  if (fd < 0 || write(fd, "1 -\n", 4) != 4) return 1;
  close(fd);

  std::vector<double> first;
  for (int i = 0; i < runs; ++i) {
    int status = 0;
    double start = Now();
    std::string err = Run({game, "--headless", "--data", data, "--input", script, "--timedemo"}, &status);
    double at = 0;
    size_t p = err.find("first pass presented at ");
    if (status != 0 || p == std::string::npos ||
        std::sscanf(err.c_str() + p, "first pass presented at %lf", &at) != 1) {
      std::fprintf(stderr, "startup_time: the game did not report its first pass:\n%s", err.c_str());
      return 1;
    }
    // Both times are in seconds: a start of 100.00 and a report of 100.25 give 250 ms, process
    // creation included.
    first.push_back((at - start) * 1000.0);
  }
  unlink(script);
  std::printf("start-up: process start to the first presented pass: median %.1f ms, fastest %.1f ms (%d runs)\n",
              Median(first), *std::min_element(first.begin(), first.end()), runs);

  if (argc == 6) {
    char out[] = "/tmp/korvozap-assets-XXXXXX";
    if (!mkdtemp(out)) return 1;
    int status = 0;
    double start = Now();
    std::string err = Run({argv[4], out, argv[5]}, &status);
    double seconds = Now() - start;
    // The directory is removed after the time is taken and before the status is checked, so a
    // failed generator's output goes too.
    std::string remove = std::string("rm -rf '") + out + "'";
    if (std::system(remove.c_str()) != 0) std::fprintf(stderr, "startup_time: %s is left over\n", out);
    if (status != 0) {
      std::fprintf(stderr, "startup_time: the generator failed:\n%s", err.c_str());
      return 1;
    }
    std::printf("assets: the generator wrote all 21 files in %.2f s\n", seconds);
  }
  return 0;
}
