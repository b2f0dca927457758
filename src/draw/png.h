// PNG files through libpng: the desktop's screenshots and the menu icon.
#pragma once

#include <cstdint>
#include <cstdio>

#include "state/error.h"

// Writes a width x height picture to an open file. pixels holds the rows top
// to bottom, 3 bytes per pixel (R, G, B) or, with alpha, 4 (R, G, B, A).
// Returns false with the reason when libpng fails or the file cannot be
// written (every write and the final flush are checked).
bool WritePng(std::FILE* file, int width, int height, bool alpha, const uint8_t* pixels, Error* error);
