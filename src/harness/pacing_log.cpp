/*
 * Writes one line of text for each present straight to a file descriptor, holding nothing back
 * between calls. A failed write prints its reason and closes the log, after which LogPresentTime
 * does nothing and returns true.
 */
#include "harness/pacing_log.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "draw/file_output.h"

namespace {

int g_fd = -1;
std::string g_path;

bool Fail() {
  std::fprintf(stderr, "korvozap: cannot write %s: %s\n", g_path.c_str(), std::strerror(errno != 0 ? errno : EIO));
  if (g_fd >= 0) CloseFile(g_fd);
  g_fd = -1;
  return false;
}

}  // namespace

bool OpenPacingLog(const std::string& path, Error* error) {
  g_path = path;
  g_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (g_fd < 0) return ::Fail(error, "cannot write %s: %s", path.c_str(), std::strerror(errno));
  return true;
}

bool LogPresentTime(long long monotonic_ns) {
  if (g_fd < 0) return true;
  char line[48];
  // Padding to nine digits keeps the leading zeros: 1000000005 becomes 1.000000005.
  int length =
      std::snprintf(line, sizeof line, "%lld.%09lld\n", monotonic_ns / 1000000000LL, monotonic_ns % 1000000000LL);
  errno = 0;
  if (!WriteFully(g_fd, line, static_cast<size_t>(length))) return Fail();
  return true;
}

bool ClosePacingLog() {
  if (g_fd < 0) return true;
  int fd = g_fd;
  // Cleared first, so that Fail does not close the descriptor again.
  g_fd = -1;
  errno = 0;
  if (!CloseFile(fd)) return Fail();
  return true;
}
