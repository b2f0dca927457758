/*
 * Loads pictures, WAV and Ogg Vorbis files from the asset directory and measures what they hold.
 * Both sound loaders fill the same record, one vector of samples per channel, so the level
 * functions take either format. On failure they return false with a reason in the error string,
 * and the output may be partly filled; a picture that cannot be read comes back
 * default-constructed.
 */
#include "asset_files.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kzt {

std::string asset_path(const std::string& rel) { return std::string(KZ_ASSET_DIR) + "/" + rel; }

kz::Image load_picture(const std::string& rel) {
  kz::Image img;
  if (!kz::read_bmp(asset_path(rel), img)) return kz::Image();
  return img;
}

// Put together byte by byte, low byte first, whatever the host's own order: 0x34 0x12 gives
// 0x1234.
static uint32_t le16(const std::vector<uint8_t>& v, size_t o) { return v[o] | (v[o + 1] << 8); }
static uint32_t le32(const std::vector<uint8_t>& v, size_t o) { return le16(v, o) | (le16(v, o + 2) << 16); }

bool load_wav(const std::string& rel, Pcm& out, std::string& error) {
  std::vector<uint8_t> v;
  if (!kz::read_file(asset_path(rel), v)) return error = "cannot read " + rel, false;
  if (v.size() < 44 || std::memcmp(v.data(), "RIFF", 4) || std::memcmp(v.data() + 8, "WAVE", 4))
    return error = "not a RIFF/WAVE file", false;
  if (le32(v, 4) + 8 != v.size()) return error = "RIFF size does not match the file", false;
  size_t pos = 12;
  bool have_fmt = false;
  while (pos + 8 <= v.size()) {
    uint32_t len = le32(v, pos + 4);
    if (pos + 8 + len > v.size()) return error = "chunk runs past the end", false;
    if (!std::memcmp(v.data() + pos, "fmt ", 4)) {
      if (le16(v, pos + 8) != 1) return error = "not PCM", false;
      out.channels = int(le16(v, pos + 10));
      out.rate = long(le32(v, pos + 12));
      out.bits = int(le16(v, pos + 22));
      if (le32(v, pos + 16) != uint32_t(out.rate * out.channels * out.bits / 8))
        return error = "inconsistent byte rate", false;
      have_fmt = true;
    } else if (!std::memcmp(v.data() + pos, "data", 4)) {
      if (!have_fmt || out.bits != 16 || out.channels < 1) return error = "data before a 16-bit fmt", false;
      // A trailing partial frame is dropped: 10 bytes of 16-bit stereo make 2 frames.
      size_t frames = len / (2 * size_t(out.channels));
      out.ch.assign(size_t(out.channels), std::vector<double>(frames));
      for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < out.channels; ++c) {
          int16_t s = int16_t(le16(v, pos + 8 + (i * size_t(out.channels) + size_t(c)) * 2));
          out.ch[size_t(c)][i] = s / 32768.0;
        }
      return true;
    }
    // A chunk of odd length is followed by a pad byte its length leaves out: length 5 moves on by
    // 14.
    pos += 8 + len + (len & 1);
  }
  return error = "no data chunk", false;
}

bool load_ogg(const std::string& rel, Pcm& out, std::string& error) {
  OggVorbis_File vf;
  if (ov_fopen(asset_path(rel).c_str(), &vf) != 0) return error = "not an Ogg Vorbis file", false;
  vorbis_info* vi = ov_info(&vf, -1);
  out.channels = vi->channels;
  out.rate = vi->rate;
  out.bits = 32;
  out.ch.assign(size_t(out.channels), {});
  for (;;) {
    float** pcm;
    int section;
    long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n < 0) {
      ov_clear(&vf);
      return error = "decode error", false;
    }
    if (n == 0) break;
    // The decoder owns pcm and may reuse it on the next call, so the n samples of each channel are
    // copied now.
    for (int c = 0; c < out.channels; ++c) out.ch[size_t(c)].insert(out.ch[size_t(c)].end(), pcm[c], pcm[c] + n);
  }
  ov_clear(&vf);
  return true;
}

double peak_dbfs(const Pcm& p) {
  // The floor keeps log10 away from zero: silence, or no samples at all, reads -240 dB.
  double m = 1e-12;
  for (auto& c : p.ch)
    for (double s : c) m = std::max(m, std::fabs(s));
  return 20 * std::log10(m);
}

double rms_dbfs(const Pcm& p) {
  double acc = 0;
  size_t n = 0;
  for (auto& c : p.ch) {
    for (double s : c) acc += s * s;
    n += c.size();
  }
  // Ten times the log of the mean square is twenty times the log of its root; the 1e-24 floor
  // gives silence the same -240 dB as the peak.
  return 10 * std::log10(std::max(1e-24, acc / double(std::max<size_t>(1, n))));
}

// Each channel is averaged by itself, so offsets of +0.1 and -0.1 give 0.1 instead of cancelling
// to 0.
double max_abs_mean(const Pcm& p) {
  double m = 0;
  for (auto& c : p.ch) {
    double acc = 0;
    for (double s : c) acc += s;
    m = std::max(m, std::fabs(acc / double(std::max<size_t>(1, c.size()))));
  }
  return m;
}

bool any_opaque(const kz::Image& img, int x, int y, int w, int h) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (img.opaque(i, j)) return true;
  return false;
}

// A rectangle that reaches outside the picture fails; an empty one passes.
bool all_key(const kz::Image& img, int x, int y, int w, int h) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (!img.inside(i, j) || img.get(i, j) != kz::kKey) return false;
  return true;
}

bool same_pixels(const kz::Image& img, int ax, int ay, int bx, int by, int w, int h) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (img.get(ax + i, ay + j) != img.get(bx + i, by + j)) return false;
  return true;
}

// The weights add up to 1, so white gives 1.
double luma(kz::Rgb c) { return (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0; }

}  // namespace kzt
