// What the opaque handles of the platform layer hold. Private to src/draw.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include "draw/picture.h"

// A picture of the game made from a surface of any format, each pixel as the
// library converts it onto the 16-bit screen and its colour key noted. Null,
// with the reason in error, when no picture can be made.
Picture* PictureFromSurface(SDL_Surface* surface, char* error, size_t error_size);

struct Sound {
  Mix_Chunk* chunk;
  const char* name;
};

struct Music {
  Mix_Music* music;
  const char* name;
};
