// The one way the game, the harness and the tools report a failure: a
// function that can fail returns bool and, on failure, leaves a reason for a
// person to read in an Error. The text is held in a fixed buffer, so that
// reporting allocates nothing; a longer reason is cut short.
//
//   bool LoadThing(const char* path, Error* error) {
//     if (!ok) return Fail(error, "cannot load %s: %s", path, reason);
//     return true;
//   }
#pragma once

struct Error {
  char text[1024] = "";
};

// Sets the reason (as printf formats it; it may quote the error's own text)
// and returns false. error may be null when the caller does not want the
// reason.
bool Fail(Error* error, const char* format, ...) __attribute__((format(printf, 2, 3)));
