// Checks of the asset files made before the library reads them, so that a
// file that is not what its name says, or was cut short, is refused at
// start-up with a reason a person can act on (the library would load a cut
// WAV or OGG without a word and play it short). Each returns false with the
// reason in error. A backend runs them before its library reads a file.
#pragma once

#include "state/error.h"

// The file opens and is not empty.
bool CheckReadable(const char* path, Error* error);
bool CheckBmpFile(const char* path, Error* error);
bool CheckWavFile(const char* path, Error* error);
bool CheckOggFile(const char* path, Error* error);
