// WAV files: the game's effects read as the mixer takes them, other formats
// refused with their reason, and the export's file written with its sizes
// and every failure reported.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "export/wav.h"
#include "support/run.h"

namespace {

// The cast keeps only the low 8 bits, so 0x1234 goes out as 0x34, 0x12, and whatever lies above
// bit 15 is dropped.
void Put16(std::vector<uint8_t>* v, unsigned x) {
  v->push_back(static_cast<uint8_t>(x));
  v->push_back(static_cast<uint8_t>(x >> 8));
}
// Low half first, which makes four little-endian bytes: 44100 (0xAC44) becomes 44 AC 00 00.
void Put32(std::vector<uint8_t>* v, unsigned x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
// Copies exactly four characters and no terminator, so "fmt " needs its trailing space.
void Tag(std::vector<uint8_t>* v, const char* t) {
  for (int i = 0; i < 4; ++i) v->push_back(static_cast<uint8_t>(t[i]));
}

// BadWavs fills these by position, as in Format{1, 2, 22050, 16}, so the order of the members
// matters.
struct Format {
  unsigned tag = 1, channels = 2, rate = 44100, bits = 16;
};

// A WAV file with the given format and data bytes; a LIST chunk before the
// format, as other writers put there, must be passed over.
std::vector<uint8_t> MakeWav(const Format& f, const std::vector<uint8_t>& data, bool with_list = false) {
  std::vector<uint8_t> v;
  Tag(&v, "RIFF");
  // Holds the place of the RIFF size, which is known only once all the chunks are in.
  Put32(&v, 0);
  Tag(&v, "WAVE");
  if (with_list) {
    Tag(&v, "LIST");
    // The size leaves out the pad byte: a reader has to step over 4 bytes, not 3, to land on "fmt
    // ".
    Put32(&v, 3);
    v.insert(v.end(), {'a', 'b', 'c', 0});  // odd length, padded
  }
  Tag(&v, "fmt ");
  Put32(&v, 16);
  Put16(&v, f.tag);
  Put16(&v, f.channels);
  Put32(&v, f.rate);
  // Bytes per second, then bytes per frame: 44100 * 2 * 16 / 8 = 176400 and 2 * 16 / 8 = 4 for the
  // default format.
  Put32(&v, f.rate * f.channels * f.bits / 8);
  Put16(&v, f.channels * f.bits / 8);
  Put16(&v, f.bits);
  Tag(&v, "data");
  Put32(&v, static_cast<unsigned>(data.size()));
  v.insert(v.end(), data.begin(), data.end());
  // The size does not count the tag and the size field themselves: 16 data bytes without a LIST
  // chunk make a file of 60 bytes and a size of 52.
  const unsigned riff = static_cast<unsigned>(v.size() - 8);
  for (int i = 0; i < 4; ++i) v[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return v;
}

// The last pair, 0x1234, is a left sample without its right one. The same Pcm serves both rounds,
// so the second parse has to replace the samples of the first, not add to them.
TEST(ReadWav, TakesTheSamplesAsTheyStand) {
  const std::vector<uint8_t> data = {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F, 0x34, 0x12};  // 2.5 frames
  Pcm pcm;
  Error error;
  for (bool with_list : {false, true}) {
    std::vector<uint8_t> file = MakeWav(Format{}, data, with_list);
    ASSERT_TRUE(ParseWav(file.data(), file.size(), &pcm, &error)) << error.text;
    // The half frame at the end is not played.
    EXPECT_EQ(pcm.samples, (std::vector<int16_t>{1, -1, -32768, 32767}));
  }
}

TEST(ReadWav, ReadsEveryEffectOfTheGame) {
  for (const char* name : {"move", "select", "shoot00", "shoot01", "hit", "artifice", "oneup", "okay", "ohno"}) {
    const std::string path = std::string(KZ_ASSETS) + "/sfx/" + name + ".wav";
    Pcm pcm;
    Error error;
    ASSERT_TRUE(ReadWav(path, &pcm, &error)) << path << ": " << error.text;
    // Four bytes a frame after a 44-byte header: this holds only while the assets carry no extra
    // chunk and no half frame.
    EXPECT_EQ(pcm.frames() * 4 + 44, ReadText(path).size()) << path;
  }
}

struct BadWav {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* reason;
};

std::vector<BadWav> BadWavs() {
  const std::vector<uint8_t> data(16, 0);
  std::vector<uint8_t> cut = MakeWav(Format{}, data);
  // Three data bytes are gone while the data chunk still declares 16.
  cut.resize(cut.size() - 3);
  std::vector<uint8_t> no_data = MakeWav(Format{}, data);
  // 12 bytes of RIFF header and 24 of the format chunk: the file ends just before its "data" tag.
  no_data.resize(36);
  std::vector<uint8_t> riff = MakeWav(Format{}, data);
  std::memcpy(&riff[0], "RIFX", 4);
  return {
      {"Mono", MakeWav(Format{1, 1, 44100, 16}, data), "1 channels"},
      {"At22050Hz", MakeWav(Format{1, 2, 22050, 16}, data), "22050 Hz"},
      {"EightBits", MakeWav(Format{1, 2, 44100, 8}, data), "8 bits"},
      {"Float", MakeWav(Format{3, 2, 44100, 32}, data), "coded (format 3)"},
      {"CutShort", cut, "cut short"},
      {"NoSamples", no_data, "no samples"},
      {"NotRiff", riff, "not a WAV file"},
      {"Empty", {}, "not a WAV file"},
  };
}

class RefusedWav : public ::testing::TestWithParam<BadWav> {};

// The reason is looked for inside the message, so the wording around it can change freely.
TEST_P(RefusedWav, SaysWhy) {
  Pcm pcm;
  Error error;
  const std::vector<uint8_t>& bytes = GetParam().bytes;
  EXPECT_FALSE(ParseWav(bytes.data(), bytes.size(), &pcm, &error));
  EXPECT_NE(std::string(error.text).find(GetParam().reason), std::string::npos) << error.text;
}

// The name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores, each name once.
INSTANTIATE_TEST_SUITE_P(Table, RefusedWav, ::testing::ValuesIn(BadWavs()),
                         [](const ::testing::TestParamInfo<BadWav>& i) { return std::string(i.param.name); });

TEST(WavWriter, WritesTheSizesOfWhatWasWritten) {
  TempDir dir;
  const std::string path = dir.File("out.wav");
  WavWriter writer;
  ASSERT_TRUE(writer.Open(path)) << writer.Reason();
  // Write counts frames, not values: the four values of a are 2 frames, and with the one of b the
  // data comes to 12 bytes.
  const int16_t a[] = {1, -1, 32767, -32768}, b[] = {0x1234, -0x1234};
  ASSERT_TRUE(writer.Write(a, 2));
  ASSERT_TRUE(writer.Write(b, 1));
  ASSERT_TRUE(writer.Finish()) << writer.Reason();
  const std::string file = ReadText(path);
  ASSERT_EQ(file.size(), 44u + 12u);
  Pcm pcm;
  Error error;
  ASSERT_TRUE(ParseWav(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &pcm, &error)) << error.text;
  EXPECT_EQ(pcm.samples, (std::vector<int16_t>{1, -1, 32767, -32768, 0x1234, -0x1234}));
  // The sizes in the header, little-endian: RIFF 36 + 12, data 12.
  EXPECT_EQ(file.substr(4, 4), std::string("\x30\0\0\0", 4));
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  EXPECT_EQ(file.substr(40, 4), std::string("\x0C\0\0\0", 4));
}

TEST(WavWriter, ReportsTheSystemsReason) {
  std::vector<int16_t> second(2 * 44100, 7);
  WavWriter full;
  ASSERT_TRUE(full.Open("/dev/full"));  // buffered: the failure shows on the way
  bool ok = true;
  // Up to three seconds, 176400 bytes each, stopping at the first failure. If buffering hides it
  // from every Write, Finish has to report it.
  for (int i = 0; i < 3 && ok; ++i) ok = full.Write(second.data(), 44100);
  if (ok) ok = full.Finish();
  EXPECT_FALSE(ok);
  EXPECT_STREQ(full.Reason(), "No space left on device");

  WavWriter nowhere;
  EXPECT_FALSE(nowhere.Open("/nonexistent-folder/out.wav"));
  EXPECT_STREQ(nowhere.Reason(), "No such file or directory");
}

}  // namespace
