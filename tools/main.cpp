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
#include "state/assets.h"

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

// The name of an asset file without its folder and extension, which names
// its source: "sfx/music_menu.ogg" gives "music_menu".
std::string stem(const char* path) {
  std::string name = path;
  name = name.substr(name.rfind('/') + 1);
  return name.substr(0, name.rfind('.'));
}

// The picture made for a file of the asset list, or null.
const kz::Image* picture_for(const kz::Pictures& p, const std::string& name) {
  const std::pair<const char*, const kz::Image*> images[] = {
      {"sprites", &p.sprites}, {"title", &p.title},         {"font9", &p.font9},       {"font25", &p.font25},
      {"clear", &p.clear},     {"explosion", &p.explosion}, {"gameover", &p.gameover},
  };
  for (auto& [stem_name, img] : images) {
    if (name == stem_name) return img;
  }
  return nullptr;
}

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
      const char* path;
      std::future<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> made;  // the file and the samples
    };
    std::vector<Tune> tunes;
    int serial = 0x4b5a5000;
    for (const AssetInfo& asset : kAssetList) {
      if (asset.kind != AssetKind::Music) continue;
      std::string path = src + "/sound/music/" + stem(asset.path) + ".txt";
      std::string text = slurp(path);
      int s = serial++;
      tunes.push_back(Tune{asset.path, std::async(std::launch::async, [text, path, s, samples]() {
                             kz::Song song = kz::render_song(text, path);
                             kz::set_level(song.audio, kMusicRmsDb, kMusicPeakDb);
                             std::vector<uint8_t> raw;
                             if (samples) raw = raw_samples(song.audio);
                             return std::make_pair(kz::encode_ogg(song.audio, 0.45f, s), raw);
                           })});
    }

    kz::Pictures pics = kz::make_pictures(src + "/art");
    for (const AssetInfo& asset : kAssetList) {
      if (asset.kind == AssetKind::Picture) {
        const kz::Image* img = picture_for(pics, stem(asset.path));
        if (!img) throw std::runtime_error(std::string("no picture is made for ") + asset.path);
        save(out + "/" + asset.path, kz::encode_bmp565(*img));
      } else if (asset.kind == AssetKind::Sound) {
        std::string path = src + "/sound/effects/" + stem(asset.path) + ".txt";
        kz::Stereo s = kz::render_sfx(kz::parse_sfx(slurp(path), path));
        save(out + "/" + asset.path, kz::encode_wav(s));
      }
    }
    for (Tune& t : tunes) {
      auto [ogg, raw] = t.made.get();
      save(out + "/" + t.path, ogg);
      if (samples) save(out + "/sfx/" + stem(t.path) + ".f32", raw);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvozap-assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
