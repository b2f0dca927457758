// Builds every picture the game loads.
#pragma once
#include <string>

#include "image.h"

namespace kz {

struct Pictures {
  Image sprites, title, font9, font25, clear, explosion, gameover;
};

// art_dir holds the text pixel-art sources.
Pictures make_pictures(const std::string& art_dir);

}  // namespace kz
