#include "state/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

bool Fail(Error* error, const char* format, ...) {
  if (!error) return false;
  // Formatted apart first: the reason may quote the error's own text.
  char text[sizeof error->text];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::memcpy(error->text, text, sizeof text);
  return false;
}
