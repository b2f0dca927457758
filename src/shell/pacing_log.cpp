/*
 * Writes the time of each present to a file, one line each. OpenPacingLog comes first; while g_fd
 * is negative, logging and closing do nothing and report success.
 */
#include "shell/pacing_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int g_fd = -1;
std::string g_path;

bool Fail(int error) {
  std::fprintf(stderr, "korvozap: cannot write %s: %s\n", g_path.c_str(), std::strerror(error));
  if (g_fd >= 0) close(g_fd);
  g_fd = -1;
  return false;
}

}  // namespace

bool OpenPacingLog(const std::string& path, std::string* error) {
  g_path = path;
  g_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (g_fd < 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool LogPresentTime(long long monotonic_ns) {
  if (g_fd < 0) return true;
  char line[48];
  // The nine digits keep the leading zeros of the fraction: 1000000005 ns becomes "1.000000005".
  int length =
      std::snprintf(line, sizeof line, "%lld.%09lld\n", monotonic_ns / 1000000000LL, monotonic_ns % 1000000000LL);
  for (int done = 0; done < length;) {
    ssize_t n = write(g_fd, line + done, static_cast<size_t>(length - done));
    if (n < 0 && errno == EINTR) continue;
    // Fail closes the log, so later presents are skipped and the message appears once.
    if (n <= 0) return Fail(n < 0 ? errno : EIO);
    done += static_cast<int>(n);
  }
  return true;
}

bool ClosePacingLog() {
  if (g_fd < 0) return true;
  int fd = g_fd;
  // Cleared before the close, so that Fail does not close the same descriptor again.
  g_fd = -1;
  if (close(fd) != 0) return Fail(errno);
  return true;
}
