// What the opaque handles of the platform layer hold. Private to src/draw.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

struct Picture {
  SDL_Surface* surface;
};

struct Sound {
  Mix_Chunk* chunk;
  const char* name;
};

struct Music {
  Mix_Music* music;
  const char* name;
};
