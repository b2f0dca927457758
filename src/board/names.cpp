/*
 * Accepts a name by length and by ASCII ranges, so the locale has no influence.
 */
#include "board/names.h"

bool ValidPlayerName(const std::string& name) {
  if (name.empty() || name.size() > 16) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}
