// The music decoded for the offline mix: whole, the same on every decode,
// and files that are not stereo Ogg Vorbis at 44,100 Hz refused.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <string>

#include "export/ogg_music.h"
#include "support/run.h"

namespace {

class Tune : public ::testing::TestWithParam<const char*> {};

TEST_P(Tune, DecodesWholeAndTheSameEachTime) {
  const std::string path = std::string(KZ_ASSETS) + "/sfx/" + GetParam() + ".ogg";
  Pcm first, second;
  Error error;
  ASSERT_TRUE(DecodeOgg(path, &first, &error)) << error.text;
  ASSERT_TRUE(DecodeOgg(path, &second, &error)) << error.text;
  EXPECT_TRUE(first.samples == second.samples);
  OggVorbis_File vf;
  ASSERT_EQ(ov_fopen(path.c_str(), &vf), 0);
  EXPECT_EQ(static_cast<long long>(first.frames()), static_cast<long long>(ov_pcm_total(&vf, -1)));
  ov_clear(&vf);
}

INSTANTIATE_TEST_SUITE_P(Game, Tune, ::testing::Values("music_menu", "music_ingame", "clear", "begin", "gameover"));

TEST(DecodeOgg, RefusesWhatIsNotOggVorbis) {
  Pcm pcm;
  Error error;
  EXPECT_FALSE(DecodeOgg(std::string(KZ_ASSETS) + "/sfx/hit.wav", &pcm, &error));
  EXPECT_STREQ(error.text, "not an Ogg Vorbis file");
  EXPECT_FALSE(DecodeOgg("/nonexistent-folder/music.ogg", &pcm, &error));
  EXPECT_STREQ(error.text, "No such file or directory");
}

}  // namespace
