// What a player's name may be: 1 to 16 characters of A-Z a-z 0-9 _ -, for
// the server's new players and the operator's renaming alike.
#pragma once

#include <string>

bool ValidPlayerName(const std::string& name);
