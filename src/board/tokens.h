// Players' tokens: 128 random bits from the system, shown once, kept only as
// a SHA-256 hash and compared in constant time.
#pragma once

#include <string>

#include "state/error.h"

// 32 lower-case hex digits of fresh randomness (getrandom).
bool NewToken(std::string* token, Error* error);
// True for text shaped as a token (32 hex digits).
bool LooksLikeToken(const std::string& text);
// SHA-256 of the bytes, as 64 lower-case hex digits.
std::string Sha256Hex(const std::string& bytes);
// a == b without a time that depends on where they differ.
bool SameSecret(const std::string& a, const std::string& b);
