/*
 * Makes, recognises, hashes and compares secrets; random tokens and SHA-256 digests go through the
 * same hex writer, whose lower-case digits are the ones LooksLikeToken accepts.
 */
#include "board/tokens.h"

#include <nettle/memops.h>
#include <nettle/sha2.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace {

std::string Hex(const unsigned char* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    // The high half of the byte comes first: 0x3f gives '3', then 'f'.
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

}  // namespace

bool NewToken(std::string* token, Error* error) {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may be interrupted or return fewer bytes than asked, so each turn fills from got
  // onwards; on failure *token is left untouched.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(error, "no random numbers from the system: %s", std::strerror(errno));
    got += static_cast<size_t>(n);
  }
  *token = Hex(bytes, sizeof bytes);
  return true;
}

bool LooksLikeToken(const std::string& text) {
  // Two digits for each of NewToken's 16 bytes.
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string Sha256Hex(const std::string& bytes) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  return Hex(digest, sizeof digest);
}

bool SameSecret(const std::string& a, const std::string& b) {
  // memeql_sec takes one length for both buffers, so unequal sizes must leave here or it would
  // read past the shorter.
  if (a.size() != b.size()) return false;
  return memeql_sec(a.data(), b.data(), a.size()) != 0;
}
