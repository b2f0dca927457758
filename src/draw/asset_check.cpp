#include "draw/asset_check.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "draw/device.h"

namespace {

bool Fail(const char* format, long long a = 0, long long b = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b);
  SetPlatformError(text);
  return false;
}

bool ReadAll(const char* path, std::vector<uint8_t>* bytes) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    SetPlatformError(std::strerror(errno));
    return false;
  }
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return Fail("read error");
  return true;
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool Truncated(long long have, long long need) {
  return Fail("the file is truncated (%lld of its %lld bytes)", have, need);
}

}  // namespace

bool CheckBmpFile(const char* path) {
  std::vector<uint8_t> v;
  if (!ReadAll(path, &v)) return false;
  const long long size = static_cast<long long>(v.size());
  if (size < 2 || v[0] != 'B' || v[1] != 'M') return Fail("not a BMP picture");
  if (size < 26) return Truncated(size, 26);
  const long long declared = Le32(&v[2]);
  if (declared > size) return Truncated(size, declared);
  const uint32_t header = Le32(&v[14]);
  if (header < 40) return true;  // an old OS/2 header: the library judges it
  if (size < 14 + 40) return Truncated(size, 14 + 40);
  const long long width = static_cast<int32_t>(Le32(&v[18]));
  long long height = static_cast<int32_t>(Le32(&v[22]));
  const int bits = Le16(&v[28]);
  const uint32_t compression = Le32(&v[30]);
  if (height < 0) height = -height;
  if (compression != 0 || width <= 0 || bits <= 0 || bits > 32) return true;  // the library judges it
  const long long stride = (width * bits + 31) / 32 * 4;
  const long long need = static_cast<long long>(Le32(&v[10])) + stride * height;
  if (need > size) return Truncated(size, need);
  return true;
}

bool CheckWavFile(const char* path) {
  std::vector<uint8_t> v;
  if (!ReadAll(path, &v)) return false;
  const long long size = static_cast<long long>(v.size());
  if (size < 12 || std::memcmp(&v[0], "RIFF", 4) != 0 || std::memcmp(&v[8], "WAVE", 4) != 0) {
    return Fail("not a WAV sound (no RIFF/WAVE header)");
  }
  const long long declared = 8LL + Le32(&v[4]);
  if (declared > size) return Truncated(size, declared);
  bool have_format = false;
  for (long long pos = 12; pos + 8 <= declared;) {
    const long long length = Le32(&v[static_cast<size_t>(pos) + 4]);
    if (pos + 8 + length > size) return Truncated(size, pos + 8 + length);
    if (std::memcmp(&v[static_cast<size_t>(pos)], "fmt ", 4) == 0) have_format = length >= 16;
    if (std::memcmp(&v[static_cast<size_t>(pos)], "data", 4) == 0) {
      if (!have_format) return Fail("not a WAV sound (no format before the samples)");
      return true;
    }
    pos += 8 + length + (length & 1);
  }
  return Fail("not a WAV sound (no samples)");
}

bool CheckOggFile(const char* path) {
  std::vector<uint8_t> v;
  if (!ReadAll(path, &v)) return false;
  const long long size = static_cast<long long>(v.size());
  if (size < 4 || std::memcmp(&v[0], "OggS", 4) != 0) return Fail("not an Ogg Vorbis file");

  // Every page in order, each with a good checksum, and the stream's last
  // page marked as its end.
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(v.size()));
  std::memcpy(buffer, v.data(), v.size());
  ogg_sync_wrote(&sync, static_cast<long>(v.size()));
  ogg_page page;
  long long pages = 0;
  bool ended = false, damaged = false;
  int result;
  while ((result = ogg_sync_pageout(&sync, &page)) != 0) {
    if (result < 0) {
      damaged = true;
      break;
    }
    ++pages;
    ended = ogg_page_eos(&page) != 0;
  }
  ogg_sync_clear(&sync);
  if (damaged) return Fail("the file is damaged (a page after page %lld does not check out)", pages);
  if (!ended) return Fail("the file is truncated (the music stream ends without its last page)");

  // The stream's headers, read by the decoder itself.
  OggVorbis_File file;
  int status = ov_fopen(path, &file);
  if (status < 0) return Fail("not an Ogg Vorbis file (error %lld from the decoder)", status);
  bool length_known = ov_pcm_total(&file, -1) > 0;
  ov_clear(&file);
  if (!length_known) return Fail("the file is damaged (the decoder finds no length)");
  return true;
}
