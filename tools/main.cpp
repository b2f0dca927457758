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

bool slurp(const std::string& path, std::string* text, Error* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "cannot open %s", path.c_str());
  std::stringstream ss;
  ss << in.rdbuf();
  *text = ss.str();
  return true;
}

bool save(const std::string& path, const std::vector<uint8_t>& data, Error* error) {
  if (!kz::write_file(path, data)) return Fail(error, "cannot write %s", path.c_str());
  return true;
}

// A tune made on a thread of its own: the file and the samples, or why not.
struct MadeTune {
  bool ok = false;
  Error error;
  std::vector<uint8_t> ogg, samples;
};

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

// Makes every file of the game's asset list into out from the sources in src.
bool Generate(const std::string& out, const std::string& src, bool samples, Error* error) {
  // Tunes take longest to encode: start them first, in parallel.
  struct Tune {
    const char* path;
    std::future<MadeTune> made;
  };
  std::vector<Tune> tunes;
  int serial = 0x4b5a5000;
  for (const AssetInfo& asset : kAssetList) {
    if (asset.kind != AssetKind::Music) continue;
    std::string path = src + "/sound/music/" + stem(asset.path) + ".txt";
    std::string text;
    if (!slurp(path, &text, error)) return false;
    int s = serial++;
    tunes.push_back(Tune{asset.path, std::async(std::launch::async, [text, path, s, samples]() {
                           MadeTune t;
                           kz::Song song;
                           if (!kz::render_song(text, path, &song, &t.error)) return t;
                           kz::set_level(song.audio, kMusicRmsDb, kMusicPeakDb);
                           if (samples) t.samples = raw_samples(song.audio);
                           t.ok = kz::encode_ogg(song.audio, 0.45f, s, &t.ogg, &t.error);
                           return t;
                         })});
  }

  kz::Pictures pics;
  if (!kz::make_pictures(src + "/art", &pics, error)) return false;
  for (const AssetInfo& asset : kAssetList) {
    if (asset.kind == AssetKind::Picture) {
      const kz::Image* img = picture_for(pics, stem(asset.path));
      if (!img) return Fail(error, "no picture is made for %s", asset.path);
      if (!save(out + "/" + asset.path, kz::encode_bmp565(*img), error)) return false;
    } else if (asset.kind == AssetKind::Sound) {
      std::string path = src + "/sound/effects/" + stem(asset.path) + ".txt", text;
      kz::SfxParams params;
      if (!slurp(path, &text, error) || !kz::parse_sfx(text, path, &params, error)) return false;
      if (!save(out + "/" + asset.path, kz::encode_wav(kz::render_sfx(params)), error)) return false;
    }
  }
  for (Tune& t : tunes) {
    MadeTune made = t.made.get();
    if (!made.ok) return Fail(error, "%s", made.error.text);
    if (!save(out + "/" + t.path, made.ogg, error)) return false;
    if (samples && !save(out + "/sfx/" + stem(t.path) + ".f32", made.samples, error)) return false;
  }
  return true;
}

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
  Error error;
  if (!Generate(out, src, samples, &error)) {
    std::fprintf(stderr, "korvozap-assets: %s\n", error.text);
    return 1;
  }
  return 0;
}
