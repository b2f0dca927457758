#include "state/game.h"

#include <type_traits>

// A snapshot is a plain copy of the record.
static_assert(std::is_trivially_copyable_v<Game>, "the game must copy and restore as a whole");

Game game;
