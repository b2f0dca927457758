/*
 * Matches the whole name against the shared pattern, compiled once at first use.
 */
#include "state/player_name.h"

#include <regex>

bool ValidPlayerName(const std::string& name) {
  static const std::regex rule(kPlayerNamePattern);
  return std::regex_match(name, rule);
}
