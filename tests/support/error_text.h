// The reason an Error holds, for tests that look into it.
#pragma once

#include <ostream>
#include <string>

#include "state/error.h"

inline std::string Text(const Error& error) { return error.text; }
inline std::ostream& operator<<(std::ostream& os, const Error& error) { return os << error.text; }
