/*
 * Runs the program under test as a child process and follows it from outside. Start prepares the
 * environment, limits and standard streams between fork and exec, and the pid it returns is also
 * the id of the child's process group. Wait uses that id to kill the whole group on a timeout, and
 * GroupGone to ask whether anything in it is left. LineReader works independently of these,
 * polling a named pipe and cutting what arrives into lines.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

pid_t Start(const Launch& launch) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setpgid(0, 0);
    // The child must not return into the test's code, so each failure leaves through _exit; Wait
    // then reports 126 for the folder, 125 for the limit and 127 for the exec.
    if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(126);
    setenv("XDG_CONFIG_HOME", launch.config_home.empty() ? "/nonexistent/korvozap-tests" : launch.config_home.c_str(),
           1);
    // Runs in a window are kept: beside the settings, or in one folder the
    // fault tests share (pruned as any data folder is).
    std::string data_home = launch.config_home.empty()
                                ? std::string("/tmp/korvozap-tests-data")
                                : launch.config_home.substr(0, launch.config_home.rfind('/')) + "/data";
    // The last part of config_home is replaced: /tmp/t/config gives /tmp/t/data.
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    // Applied after the defaults above, so a test can override them; a name in both lists ends up
    // set.
    for (const std::string& name : launch.unset_env) unsetenv(name.c_str());
    for (const auto& [name, value] : launch.set_env) setenv(name.c_str(), value.c_str(), 1);
    if (launch.file_size_limit >= 0) {
      signal(SIGXFSZ, SIG_IGN);  // kept across exec
      rlimit limit{static_cast<rlim_t>(launch.file_size_limit), static_cast<rlim_t>(launch.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    int in = open("/dev/null", O_RDONLY);
    int out = open(launch.out_path.empty() ? "/dev/null" : launch.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(launch.err_path.empty() ? "/dev/null" : launch.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KZ_BINARY));
    for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(KZ_BINARY, argv.data());
    _exit(127);
  }
  setpgid(pid, pid);  // also from this side, so that it holds before exec
  return pid;
}

// An exit status of 3 comes back as 3, an end by SIGSEGV (11) as 139, and a timeout as 137.
int Wait(pid_t pid, int timeout_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The negative pid addresses the group, so processes the child started in it die too; the
      // blocking waitpid then reaps the child.
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return 128 + SIGKILL;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Signal 0 only tests for existence. A child not yet reaped still counts, so call this after Wait.
bool GroupGone(pid_t pid) { return kill(-pid, 0) != 0 && errno == ESRCH; }

LineReader::LineReader(const std::string& fifo_path) : fd_(open(fifo_path.c_str(), O_RDONLY | O_NONBLOCK)) {}

LineReader::~LineReader() {
  if (fd_ >= 0) close(fd_);
}

// Lines already buffered are handed out before the end or the time is checked. Text after the last
// newline is never returned: "a\nb" gives a, then false.
bool LineReader::Next(std::string* line, int timeout_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (true) {
    size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      *line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return true;
    }
    if (ended_ || fd_ < 0) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    // Waits in slices of at most 100 ms; a slice without data, or a signal, goes round to the
    // deadline check again.
    int ready = poll(&p, 1, static_cast<int>(left.count() < 100 ? left.count() : 100));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    char buffer[65536];
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      writer_seen_ = true;
      pending_.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      // No writer: before the game has opened its end this is no end yet.
      if (writer_seen_ || !pending_.empty()) {
        // Remembered, so later calls hand out what is buffered and then fail without polling.
        ended_ = true;
      } else {
        // Keeps the loop from spinning if poll returns at once while there is no writer.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    } else if (errno != EAGAIN && errno != EINTR) {
      return false;
    }
  }
}
