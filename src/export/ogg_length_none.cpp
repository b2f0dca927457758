// A build without the Vorbis decoder (the browser) cannot tell how long a
// piece of music is: after a jump its music starts again from the top.
#include "export/ogg_music.h"

bool OggSeconds(const char*, double*) { return false; }
