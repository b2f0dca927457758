#include "board/log.h"

#include <cstdarg>
#include <cstdio>

void Log(const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // One write per line, so that the lines of several processes do not mix.
  std::fprintf(stderr, "korvozap-board: %s\n", line);
}
