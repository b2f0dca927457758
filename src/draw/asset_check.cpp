#include "draw/asset_check.h"

#ifndef KZ_NO_LIBOGG
#include <ogg/ogg.h>
#endif
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Opens the file for reading and tells its size; null, with the reason set,
// when it cannot.
std::FILE* OpenSized(const char* path, long long* size, Error* error) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    Fail(error, "%s", std::strerror(errno));
    return nullptr;
  }
  struct stat st;
  if (fstat(fileno(f), &st) != 0) {
    std::fclose(f);
    Fail(error, "cannot tell the file's size");
    return nullptr;
  }
  *size = st.st_size;
  return f;
}

// Reads at most `limit` bytes from the start of the file (all of it for -1).
bool Read(const char* path, long long limit, std::vector<uint8_t>* bytes, long long* size, Error* error) {
  std::FILE* f = OpenSized(path, size, error);
  if (!f) return false;
  long long want = limit < 0 || limit > *size ? *size : limit;
  bytes->resize(static_cast<size_t>(want));
  bool ok = std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
  std::fclose(f);
  if (!ok) return Fail(error, "read error");
  return true;
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool Truncated(long long have, long long need, Error* error) {
  return Fail(error, "the file is truncated (%lld of its %lld bytes)", have, need);
}

}  // namespace

bool CheckReadable(const char* path, Error* error) {
  // The system's own words when the file cannot even be opened.
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return Fail(error, "%s", std::strerror(errno));
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fclose(f);
  if (size <= 0) return Fail(error, "the file is empty");
  return true;
}

bool CheckBmpFile(const char* path, Error* error) {
  std::vector<uint8_t> v;
  long long size = 0;
  if (!Read(path, 14 + 40, &v, &size, error)) return false;
  if (v.size() < 2 || v[0] != 'B' || v[1] != 'M') return Fail(error, "not a BMP picture");
  if (v.size() < 26) return Truncated(size, 26, error);
  const long long declared = Le32(&v[2]);
  if (declared > size) return Truncated(size, declared, error);
  const uint32_t header = Le32(&v[14]);
  if (header < 40) return true;  // an old OS/2 header: the library judges it
  if (v.size() < 14 + 40) return Truncated(size, 14 + 40, error);
  const long long width = static_cast<int32_t>(Le32(&v[18]));
  long long height = static_cast<int32_t>(Le32(&v[22]));
  const int bits = Le16(&v[28]);
  const uint32_t compression = Le32(&v[30]);
  if (height < 0) height = -height;
  // Uncompressed rows (BI_RGB, or BI_BITFIELDS: the same rows with channel
  // masks); anything else the library judges.
  if ((compression != 0 && compression != 3) || width <= 0 || bits <= 0 || bits > 32) return true;
  const long long stride = (width * bits + 31) / 32 * 4;
  const long long need = static_cast<long long>(Le32(&v[10])) + stride * height;
  if (need > size) return Truncated(size, need, error);
  return true;
}

bool CheckWavFile(const char* path, Error* error) {
  std::vector<uint8_t> v;
  long long size = 0;
  if (!Read(path, -1, &v, &size, error)) return false;
  if (size < 12 || std::memcmp(&v[0], "RIFF", 4) != 0 || std::memcmp(&v[8], "WAVE", 4) != 0) {
    return Fail(error, "not a WAV sound (no RIFF/WAVE header)");
  }
  const long long declared = 8LL + Le32(&v[4]);
  if (declared > size) return Truncated(size, declared, error);
  bool have_format = false;
  for (long long pos = 12; pos + 8 <= declared;) {
    const long long length = Le32(&v[static_cast<size_t>(pos) + 4]);
    if (pos + 8 + length > size) return Truncated(size, pos + 8 + length, error);
    if (std::memcmp(&v[static_cast<size_t>(pos)], "fmt ", 4) == 0) have_format = length >= 16;
    if (std::memcmp(&v[static_cast<size_t>(pos)], "data", 4) == 0) {
      if (!have_format) return Fail(error, "not a WAV sound (no format before the samples)");
      return true;
    }
    pos += 8 + length + (length & 1);
  }
  return Fail(error, "not a WAV sound (no samples)");
}

#ifdef KZ_NO_LIBOGG
// A machine without libogg decodes the music itself and reports a damaged
// file then; here the file must at least begin as an Ogg stream does.
bool CheckOggFile(const char* path, Error* error) {
  long long size = 0;
  std::FILE* f = OpenSized(path, &size, error);
  if (!f) return false;
  char magic[4] = {};
  size_t got = std::fread(magic, 1, sizeof magic, f);
  std::fclose(f);
  if (got != sizeof magic || std::memcmp(magic, "OggS", 4) != 0) return Fail(error, "not an Ogg Vorbis file");
  return true;
}
#else
bool CheckOggFile(const char* path, Error* error) {
  long long size = 0;
  std::FILE* f = OpenSized(path, &size, error);
  if (!f) return false;
  // Every page in order, each with a good checksum, the first holding the
  // Vorbis identification header and the last marked as the stream's end.
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(size));
  size_t got = buffer ? std::fread(buffer, 1, static_cast<size_t>(size), f) : 0;
  std::fclose(f);
  if (got != static_cast<size_t>(size)) {
    ogg_sync_clear(&sync);
    return Fail(error, "read error");
  }
  const bool ogg = got >= 4 && std::memcmp(buffer, "OggS", 4) == 0;
  ogg_sync_wrote(&sync, static_cast<long>(got));
  ogg_page page;
  long long pages = 0;
  bool vorbis = false, ended = false, damaged = false;
  int result;
  while (ogg && (result = ogg_sync_pageout(&sync, &page)) != 0) {
    if (result < 0) {
      damaged = true;
      break;
    }
    if (pages == 0) {
      vorbis = ogg_page_bos(&page) && page.body_len >= 7 && std::memcmp(page.body, "\x01vorbis", 7) == 0;
    }
    ++pages;
    ended = ogg_page_eos(&page) != 0;
  }
  ogg_sync_clear(&sync);
  if (!ogg || (pages > 0 && !vorbis)) return Fail(error, "not an Ogg Vorbis file");
  if (damaged) return Fail(error, "the file is damaged (a page after page %lld does not check out)", pages);
  if (!ended) return Fail(error, "the file is truncated (the music stream ends without its last page)");
  return true;
}
#endif
