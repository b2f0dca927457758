// The copy of a 24-bit sheet onto the 16-bit screen, done by the platform
// layer itself. Private to src/draw.
#pragma once

#include "draw/sdl_handles.h"

// Does what SDL_UpperBlit(src, srcrect, dst, dstrect) does (the same
// clipping, the same colour key, the same conversion of every pixel, made on
// every copy) when src is a 24-bit picture in the pixel format of a 24-bit
// BMP file and dst a 16-bit 5-6-5 surface, which is how every sheet of the
// game meets the screen; the library's general converter takes several times
// as long for that pairing. Returns false, having done nothing, for any
// other pairing, so that the caller hands the copy to the library.
bool CopySheet24To16(SDL_Surface* src, const SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect);
