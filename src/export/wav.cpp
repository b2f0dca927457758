/*
 * Reads 16-bit stereo WAV files and writes them piece by piece. ReadWav loads a whole file, and
 * ParseWav walks its chunks up to the first one with samples. WavWriter starts with a header for
 * no frames, appends samples and goes back in Finish to fill in the real sizes, so Finish must
 * come after the last Write. A file closed without it still claims to be empty.
 */
#include "export/wav.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The lowest byte comes first: 0x44, 0xAC, 0, 0 gives 44100. The casts keep the top byte from
// being shifted into an int's sign bit.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The 44-byte header of a file holding frames sample frames.
void MakeHeader(uint8_t* h, uint64_t frames) {
  // Four bytes a frame: 735 frames give 2940 bytes, and a RIFF size of 2976 with the 36 header
  // bytes that follow that field. The sizes have 32 bits, so a larger count would wrap.
  const uint32_t data = static_cast<uint32_t>(frames * 4);
  std::memcpy(h, "RIFF", 4);
  PutLe32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);  // PCM
  PutLe16(h + 22, 2);
  PutLe32(h + 24, kSampleRate);
  PutLe32(h + 28, kSampleRate * 4);
  PutLe16(h + 32, 4);
  PutLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, data);
}

}  // namespace

bool ParseWav(const uint8_t* data, size_t size, Pcm* pcm, Error* error) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    return Fail(error, "not a WAV file");
  }
  bool have_format = false;
  size_t at = 12;
  // Needs a whole 8-byte chunk header, which also keeps room from going below zero.
  while (at + 8 <= size) {
    const uint8_t* chunk = data + at;
    const uint32_t length = Le32(chunk + 4);
    const size_t room = size - at - 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The fields read below reach into the last of these 16 bytes, so a shorter chunk must be
      // refused first.
      if (length < 16 || length > room) {
        return Fail(error, "its format chunk is cut short");
      }
      const uint16_t tag = Le16(chunk + 8), channels = Le16(chunk + 10), bits = Le16(chunk + 22);
      const uint32_t rate = Le32(chunk + 12);
      if (tag != 1 || channels != 2 || rate != kSampleRate || bits != 16) {
        char kind[32] = "PCM";
        if (tag != 1) std::snprintf(kind, sizeof kind, "coded (format %u)", tag);
        return Fail(error,
                    "its samples are %s, %u channels, %u Hz, %u bits; only 16-bit stereo PCM at 44100 Hz is mixed",
                    kind, channels, static_cast<unsigned>(rate), bits);
      }
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) {
        return Fail(error, "its samples come before their format");
      }
      if (length > room) {
        return Fail(error, "its samples are cut short");
      }
      const uint8_t* p = chunk + 8;
      const size_t frames = length / 4;  // a partial frame at the end is not played
      pcm->samples.resize(frames * 2);
      for (size_t i = 0; i < frames * 2; ++i) pcm->samples[i] = static_cast<int16_t>(Le16(p + 2 * i));
      return true;
    }
    // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
    at += 8 + static_cast<size_t>(length) + (length & 1);
    // A skipped chunk that claims more than is left ends the walk before the new position is used.
    if (length > room) break;
  }
  return Fail(error, "it holds no samples");
}

bool ReadWav(const std::string& path, Pcm* pcm, Error* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return Fail(error, "%s", std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t buffer[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may change errno.
  const int reason = errno;
  std::fclose(file);
  if (failed) return Fail(error, "%s", std::strerror(reason));
  return ParseWav(bytes.data(), bytes.size(), pcm, error);
}

WavWriter::~WavWriter() { Close(); }

// The reason is taken before Close for the same cause. The callers clear errno first, so an old
// error is not reported; if none was set, EIO stands in.
bool WavWriter::Fail() {
  ::Fail(&reason_, "%s", std::strerror(errno != 0 ? errno : EIO));
  Close();
  return false;
}

bool WavWriter::Open(const std::string& path) {
  Close();
  path_ = path;
  frames_ = 0;
  errno = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return Fail();
  uint8_t header[44];
  MakeHeader(header, 0);
  if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) return Fail();
  return true;
}

bool WavWriter::Write(const int16_t* samples, size_t frames) {
  uint8_t bytes[4096];
  size_t done = 0;
  errno = 0;
  while (done < frames * 2) {
    // Counts single samples, at most 2048 at a time; a pass of 735 frames has 1470 and goes out in
    // one write.
    const size_t count = std::min(frames * 2 - done, sizeof bytes / 2);
    for (size_t i = 0; i < count; ++i) PutLe16(bytes + 2 * i, static_cast<uint16_t>(samples[done + i]));
    if (std::fwrite(bytes, 2, count, file_) != count) return Fail();
    done += count;
  }
  // Added only once all the samples are written, as Finish builds the header from this count.
  frames_ += frames;
  return true;
}

bool WavWriter::Finish() {
  uint8_t header[44];
  MakeHeader(header, frames_);
  errno = 0;
  // The file must still be open here. The flush brings out errors of writes that were only
  // buffered so far.
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, file_) != sizeof header ||
      std::fflush(file_) != 0 || std::ferror(file_)) {
    return Fail();
  }
  std::FILE* file = file_;
  // Cleared before the close: the stream is gone even when fclose fails, and the destructor must
  // not close it again.
  file_ = nullptr;
  if (std::fclose(file) != 0) return ::Fail(&reason_, "%s", std::strerror(errno));
  return true;
}

void WavWriter::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}
