/*
 * Reads Ogg Vorbis files through libvorbisfile, either decoding all the samples or asking only for
 * the length. Both functions open the file themselves and close it by hand when the decoder
 * refuses it; after a successful open, ov_clear must run on every path.
 */
#include "export/ogg_music.h"

#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <cstring>

namespace {

bool VorbisFailed(int code, Error* error) {
  switch (code) {
    case OV_ENOTVORBIS: return Fail(error, "not an Ogg Vorbis file");
    case OV_EBADHEADER: return Fail(error, "its Vorbis headers are damaged");
    case OV_EVERSION: return Fail(error, "its Vorbis version is not supported");
    case OV_EREAD: return Fail(error, "it cannot be read");
    case OV_EFAULT: return Fail(error, "the Vorbis decoder failed");
    case OV_EBADLINK: return Fail(error, "its Ogg stream is damaged");
    default: return Fail(error, "it cannot be decoded (Vorbis error %d)", code);
  }
}

bool CheckFormat(const vorbis_info* info, Error* error) {
  if (info && info->channels == 2 && info->rate == kSampleRate) return true;
  if (!info) return Fail(error, "it has no Vorbis stream");
  return Fail(error, "its music is %d channels at %ld Hz; only stereo at 44100 Hz is mixed", info->channels,
              info->rate);
}

}  // namespace

bool DecodeOgg(const std::string& path, Pcm* pcm, Error* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return Fail(error, "%s", std::strerror(errno));
  OggVorbis_File vf;
  // On success the decoder owns the file and closes it in ov_clear.
  int opened = ov_open_callbacks(file, &vf, nullptr, 0, OV_CALLBACKS_DEFAULT);
  if (opened != 0) {
    std::fclose(file);
    return VorbisFailed(opened, error);
  }
  bool ok = CheckFormat(ov_info(&vf, -1), error);
  pcm->samples.clear();
  if (ok) {
    // The total only sizes the buffer in advance. When it is unknown the call gives a negative
    // code, and the samples grow as they come.
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    if (total > 0) pcm->samples.reserve(static_cast<size_t>(total) * 2);
  }
  char buffer[4096];
  int section = 0;
  int last_section = -1;
  while (ok) {
    // Little-endian, 16 bits, signed: the mixer library's own request.
    long got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
    if (got == 0) break;
    if (got == OV_HOLE) continue;  // a gap in the stream: the library plays on after it
    if (got < 0) {
      ok = VorbisFailed(static_cast<int>(got), error);
      break;
    }
    // A chained Ogg file may change its format between sections. Starting from -1 has the first
    // block checked too, and the check comes before its samples are added.
    if (section != last_section) {
      ok = CheckFormat(ov_info(&vf, section), error);
      last_section = section;
      if (!ok) break;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    for (long i = 0; i + 1 < got; i += 2) {
      // Joined byte by byte, so the machine's own order does not matter: 0x34, 0x12 gives 0x1234.
      pcm->samples.push_back(static_cast<int16_t>(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8)));
    }
  }
  ov_clear(&vf);
  // Keeps whole stereo frames only. After a failure pcm still holds what was decoded before it.
  if (pcm->samples.size() % 2 != 0) pcm->samples.pop_back();
  return ok;
}

bool OggSeconds(const char* path, double* seconds) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  OggVorbis_File vf;
  if (ov_open_callbacks(file, &vf, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
    std::fclose(file);
    return false;
  }
  double total = ov_time_total(&vf, -1);
  ov_clear(&vf);
  // A negative total is the library's error code; seconds is then left as it was.
  if (total <= 0) return false;
  *seconds = total;
  return true;
}
