// Compares the output of the asset generator run on two machines:
//
//   generator_compare DIR_A DIR_B
//
// Every picture, sound effect and tune sample file (--samples) must be the
// same bytes. The Ogg Vorbis tunes are decoded and compared as sound: the
// encoder's floating point may round differently on another machine, so
// their bytes may differ, but the two decodings must differ from each other
// by far less (20 dB) than the codec itself changes the tune (measured against the
// samples the encoder was given, NAME.f32 in DIR_A). Prints one line per
// file; exits 1 when anything differs beyond that, 2 on bad use.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The decodings must differ by at least 20 dB less than the codec's change.
constexpr double kMargin = 100;

bool ReadBytes(const fs::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool Decode(const fs::path& path, std::vector<float>* samples) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return false;
  const int channels = ov_info(&vf, -1)->channels;
  for (;;) {
    float** pcm;
    int section;
    long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n < 0) {
      ov_clear(&vf);
      return false;
    }
    if (n == 0) break;
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) samples->push_back(pcm[c][i]);
  }
  ov_clear(&vf);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: generator_compare DIR_A DIR_B\n");
    return 2;
  }
  const fs::path a = argv[1], b = argv[2];
  std::vector<fs::path> files;
  for (const char* sub : {"gfx", "sfx"}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(a / sub, ec))
      files.push_back(fs::path(sub) / entry.path().filename());
    if (ec) {
      std::fprintf(stderr, "generator_compare: cannot list %s: %s\n", (a / sub).c_str(), ec.message().c_str());
      return 2;
    }
  }
  std::sort(files.begin(), files.end());
  int bad = 0;
  for (const fs::path& f : files) {
    if (f.extension() == ".ogg") {
      std::vector<float> x, y;
      if (!Decode(a / f, &x) || !Decode(b / f, &y)) {
        std::printf("%s: cannot be decoded\n", f.c_str());
        ++bad;
        continue;
      }
      std::string bx, by;
      const bool same_bytes = ReadBytes(a / f, &bx) && ReadBytes(b / f, &by) && bx == by;
      if (x.size() != y.size()) {
        std::printf("%s: %zu and %zu samples\n", f.c_str(), x.size(), y.size());
        ++bad;
        continue;
      }
      // The samples the encoder was given, to measure the codec's own change.
      std::string raw;
      fs::path input = a / f;
      input.replace_extension(".f32");
      if (!ReadBytes(input, &raw) || raw.size() != x.size() * sizeof(float)) {
        std::printf("%s: no samples file %s of its length (run the generator with --samples)\n", f.c_str(),
                    input.c_str());
        ++bad;
        continue;
      }
      std::vector<float> given(x.size());
      std::memcpy(given.data(), raw.data(), raw.size());
      double signal = 0, codec = 0, between = 0;
      for (size_t i = 0; i < x.size(); ++i) {
        signal += double(given[i]) * given[i];
        codec += (double(x[i]) - given[i]) * (double(x[i]) - given[i]);
        between += (double(x[i]) - y[i]) * (double(x[i]) - y[i]);
      }
      auto db = [&](double noise) { return noise > 0 ? 10 * std::log10(noise / signal) : -INFINITY; };
      std::printf("%s: %s; the decodings differ by %.1f dB of the signal, the codec changes it by %.1f dB\n", f.c_str(),
                  same_bytes ? "same bytes" : "other bytes", db(between), db(codec));
      if (between * kMargin >= codec) ++bad;
      continue;
    }
    std::string bx, by;
    if (!ReadBytes(a / f, &bx) || !ReadBytes(b / f, &by)) {
      std::printf("%s: missing\n", f.c_str());
      ++bad;
    } else if (bx != by) {
      std::printf("%s: DIFFERENT BYTES\n", f.c_str());
      ++bad;
    } else {
      std::printf("%s: same bytes\n", f.c_str());
    }
  }
  if (files.empty()) {
    std::printf("no files in %s\n", a.c_str());
    return 1;
  }
  std::printf("%zu files compared, %d differ\n", files.size(), bad);
  return bad ? 1 : 0;
}
