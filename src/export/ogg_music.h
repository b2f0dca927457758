// The game's music, decoded as its mixer library decodes it.
#pragma once

#include <string>

#include "export/pcm.h"
#include "state/error.h"

// Decodes an Ogg Vorbis file to 16-bit samples with libvorbisfile's ov_read,
// the call the mixer library itself makes, so that the samples are the ones
// it plays. The file must be stereo at 44,100 Hz (as the game's music is).
// Returns false with a one-line reason.
//
// Vorbis decodes in floating point: the same library on the same kind of
// processor gives the same samples, but another build of the library or
// another processor may differ in the last bit of a few samples.
bool DecodeOgg(const std::string& path, Pcm* pcm, Error* error);
// The length of an Ogg Vorbis file in seconds, from its headers and last
// page; false when it cannot be told.
bool OggSeconds(const char* path, double* seconds);
