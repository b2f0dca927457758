// Builds every picture the game loads.
#pragma once
#include <string>

#include "image.h"
#include "state/error.h"

namespace kz {

struct Pictures {
  Image sprites, title, font9, font25, clear, explosion, gameover;
};

// art_dir holds the text pixel-art sources. False when a source cannot be
// read or lacks an image or colour the pictures need.
bool make_pictures(const std::string& art_dir, Pictures* out, Error* error);

}  // namespace kz
