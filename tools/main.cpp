// korvozap-assets [--samples] OUTDIR [SOURCEDIR]
//
// Builds every picture, sound and tune of Korvo Zap from the text sources in
// SOURCEDIR (default: the assets folder of the source tree) into OUTDIR/gfx
// and OUTDIR/sfx.
//
// With --samples, each tune's samples are also written as the Vorbis encoder
// receives them, to OUTDIR/sfx/NAME.f32 (32-bit floats, left and right in
// turn, little-endian). The encoder's own floating point may round
// differently on another kind of machine; these files show that what it was
// given is the same everywhere.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "audio.h"
#include "gfx.h"
#include "image.h"

#ifndef KZ_ASSET_SOURCE_DIR
#define KZ_ASSET_SOURCE_DIR "assets"
#endif

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void save(const std::string& path, const std::vector<uint8_t>& data) {
  if (!kz::write_file(path, data)) throw std::runtime_error("cannot write " + path);
}

// The samples as 32-bit little-endian floats, left and right in turn.
std::vector<uint8_t> raw_samples(const kz::Stereo& s) {
  std::vector<uint8_t> v;
  v.reserve(s.frames() * 8);
  for (size_t i = 0; i < s.frames(); ++i) {
    for (float f : {s.l[i], s.r[i]}) {
      uint32_t b;
      std::memcpy(&b, &f, sizeof b);
      for (int k = 0; k < 4; ++k) v.push_back(uint8_t(b >> (8 * k)));
    }
  }
  return v;
}

const char* const kEffects[] = {"move", "select", "shoot00", "shoot01", "hit", "artifice", "oneup", "okay", "ohno"};
const char* const kTunes[] = {"music_menu", "music_ingame", "clear", "begin", "gameover"};

// Loudness shared by every tune, so none jumps out.
constexpr double kMusicRmsDb = -17.0;
// Headroom under -1 dBFS for the codec's small overshoots.
constexpr double kMusicPeakDb = -2.5;

}  // namespace

int main(int argc, char** argv) {
  const bool samples = argc > 1 && std::string(argv[1]) == "--samples";
  if (samples) {
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s [--samples] OUTDIR [SOURCEDIR]\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  const std::string src = argc > 2 ? argv[2] : KZ_ASSET_SOURCE_DIR;
  try {
    // Tunes take longest to encode: start them first, in parallel.
    struct Tune {
      std::vector<uint8_t> ogg, samples;
    };
    std::vector<std::future<Tune>> tunes;
    int serial = 0x4b5a5000;
    for (const char* name : kTunes) {
      std::string path = src + "/sound/music/" + name + ".txt";
      std::string text = slurp(path);
      int s = serial++;
      tunes.push_back(std::async(std::launch::async, [text, path, s, samples]() {
        kz::Song song = kz::render_song(text, path);
        kz::set_level(song.audio, kMusicRmsDb, kMusicPeakDb);
        Tune t;
        t.ogg = kz::encode_ogg(song.audio, 0.45f, s);
        if (samples) t.samples = raw_samples(song.audio);
        return t;
      }));
    }

    kz::Pictures pics = kz::make_pictures(src + "/art");
    const std::pair<const char*, const kz::Image*> images[] = {
        {"sprites", &pics.sprites},  {"title", &pics.title}, {"font9", &pics.font9},
        {"font25", &pics.font25},    {"clear", &pics.clear}, {"explosion", &pics.explosion},
        {"gameover", &pics.gameover}};
    for (auto& [name, img] : images) save(out + "/gfx/" + name + ".bmp", kz::encode_bmp565(*img));

    for (const char* name : kEffects) {
      std::string path = src + "/sound/effects/" + name + ".txt";
      kz::Stereo s = kz::render_sfx(kz::parse_sfx(slurp(path), path));
      save(out + "/sfx/" + name + ".wav", kz::encode_wav(s));
    }
    for (size_t i = 0; i < tunes.size(); ++i) {
      Tune t = tunes[i].get();
      save(out + "/sfx/" + kTunes[i] + ".ogg", t.ogg);
      if (samples) save(out + "/sfx/" + kTunes[i] + ".f32", t.samples);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvozap-assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
