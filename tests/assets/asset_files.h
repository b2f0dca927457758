// Readers and measurements shared by the asset tests.
#pragma once
#include <string>
#include <vector>

#include "image.h"

namespace kzt {

std::string asset_path(const std::string& rel);
kz::Image load_picture(const std::string& rel);

struct Pcm {
  int channels = 0;
  long rate = 0;
  int bits = 0;
  std::vector<std::vector<double>> ch;  // per channel, -1..1
  size_t frames() const { return ch.empty() ? 0 : ch[0].size(); }
  double seconds() const { return rate ? double(frames()) / double(rate) : 0; }
};

// Parses a PCM WAV file; fails the current test on format errors.
bool load_wav(const std::string& rel, Pcm& out, std::string& error);
// Decodes an Ogg Vorbis file with libvorbisfile.
bool load_ogg(const std::string& rel, Pcm& out, std::string& error);

double peak_dbfs(const Pcm& p);
double rms_dbfs(const Pcm& p);
double max_abs_mean(const Pcm& p);

// True if any pixel of the rectangle is not the transparent key.
bool any_opaque(const kz::Image& img, int x, int y, int w, int h);
bool all_key(const kz::Image& img, int x, int y, int w, int h);
bool same_pixels(const kz::Image& img, int ax, int ay, int bx, int by, int w, int h);
// Relative luminance 0..1.
double luma(kz::Rgb c);

}  // namespace kzt
