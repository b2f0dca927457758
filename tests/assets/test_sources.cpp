// The generator's source formats: pixel-art text, effect parameters and
// music note text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "artfile.h"
#include "audio.h"

namespace {

// A source that must read well.
kz::ArtFile Art(const std::string& text) {
  kz::ArtFile art;
  Error error;
  // ASSERT macros need a function that returns void, so a failed parse is recorded here and the
  // test goes on with whatever was read.
  EXPECT_TRUE(kz::ArtFile::parse(text, "art.txt", &art, &error)) << error.text;
  return art;
}
// Reads one effect that must parse; the name is what error messages begin with.
kz::SfxParams Effect(const std::string& text, const std::string& name) {
  kz::SfxParams params;
  Error error;
  EXPECT_TRUE(kz::parse_sfx(text, name, &params, &error)) << error.text;
  return params;
}
// Renders a whole song from its text. Like the other helpers it returns its result even after a
// recorded failure.
kz::Song Tune(const std::string& text, const std::string& name) {
  kz::Song song;
  Error error;
  EXPECT_TRUE(kz::render_song(text, name, &song, &error)) << error.text;
  return song;
}

TEST(ArtSource, ReadsPaletteImagesAndMirrors) {
  kz::ArtFile a =
      Art("# a comment\n"
          "colour k 0a0a18\n"
          "colour w ffffff\n"
          "image plain\n"
          "kw.\n"
          ".wk\n"
          "\n"
          "image even mirror\n"
          "kw\n"
          "\n"
          "image odd mirror-odd\n"
          "kw\n");
  const kz::Image& p = a.image("plain");
  EXPECT_EQ(p.width(), 3);
  EXPECT_EQ(p.height(), 2);
  EXPECT_EQ(p.get(0, 0), kz::Rgb(0x0a, 0x0a, 0x18));
  EXPECT_EQ(p.get(1, 0), kz::Rgb(255, 255, 255));
  // A dot needs no palette entry and stands for the transparent key.
  EXPECT_EQ(p.get(2, 0), kz::kKey);
  // Plain mirroring repeats the middle column, so the two pixels "kw" become four.
  EXPECT_EQ(a.image("even").width(), 4);
  EXPECT_EQ(a.image("even").get(3, 0), a.colour('k'));
  // The odd mode shares the middle column, so the same two pixels become three.
  EXPECT_EQ(a.image("odd").width(), 3);
  EXPECT_EQ(a.image("odd").get(2, 0), a.colour('k'));
  EXPECT_EQ(a.names().size(), 3u);
}

// Line numbers count from 1 and include the directives: in the first case the bad row "kx" is the
// third line. The last two cases check the message without its line.
TEST(ArtSource, ReportsMistakesWithTheirLine) {
  struct Case {
    const char* text;
    const char* expect;
  };
  const Case cases[] = {
      {"colour k 000000\nimage a\nkx\n", ":3: character 'x' not in palette"},
      {"colour k 000000\nimage a\nkk\nk\n", ":4: row width 1 differs"},
      {"colour k ff00ff\n", ":1: opaque colour may not be the transparent key"},
      {"colour k 12345\n", ":1: colour must be 6 hex digits"},
      {"paint k\n", ":1: unknown directive"},
      {"image a\n..\n\nimage a\n..\n", "duplicate image 'a'"},
      {"image a spin\n..\n", "unknown image mode"},
  };
  for (const Case& c : cases) {
    kz::ArtFile art;
    Error error;
    EXPECT_FALSE(kz::ArtFile::parse(c.text, "art.txt", &art, &error)) << "accepted: " << c.text;
    // The expected text may stand anywhere in the message, so the cases need not repeat the file
    // name.
    EXPECT_NE(std::string(error.text).find(c.expect), std::string::npos) << error.text;
  }
  // An image asked for that the file does not hold is noted.
  kz::ArtFile a = Art("image a\n..\n");
  Error error;
  EXPECT_TRUE(a.complete(&error));
  // Asking for an unknown image returns an empty one and does not fail at once. The mistake is
  // kept in the art file, and complete reports it afterwards, which is why the same call gives
  // true before this line and false after it.
  EXPECT_EQ(a.image("b").width(), 0);
  EXPECT_FALSE(a.complete(&error));
  EXPECT_STREQ(error.text, "art.txt: no image 'b'");
}

// The level applies to the mixed result, whatever the volumes of the voices: -6 dB is a peak of
// about 0.501. The first voice lasts 0.01 + 0.1 + 0.1 = 0.21 s and the second, with its delay,
// 0.05 + 0.2 = 0.25 s, so the second sets the minimum length.
TEST(EffectSource, RendersToThePeakLevelItAsksFor) {
  kz::SfxParams p = Effect(
      "level -6\n"
      "voice\nwave square\nfreq 440\nattack 0.01\nsustain 0.1\ndecay 0.1\n"
      "voice\nwave noise\nfreq 4000\ndelay 0.05\ndecay 0.2\nvolume 0.5\n",
      "fx.txt");
  ASSERT_EQ(p.voices.size(), 2u);
  kz::Stereo s = kz::render_sfx(p);
  EXPECT_NEAR(20 * std::log10(kz::peak_of(s)), -6.0, 0.01);
  // Long enough for the later, longer voice.
  EXPECT_GE(s.frames(), size_t(0.25 * kz::kRate));
}

TEST(EffectSource, RejectsBadParameters) {
  const char* cases[] = {
      "voice\nwave organ\n", "freq 440\n",       "level 0\nvoice\n", "voice\nwobble 3\n",
      "voice\nfreq\n",       "voice\ndecay 0\n", "# nothing\n",
  };
  for (const char* c : cases) {
    kz::SfxParams params;
    Error error;
    EXPECT_FALSE(kz::parse_sfx(c, "fx.txt", &params, &error)) << c;
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the file name.
    EXPECT_EQ(std::string(error.text).rfind("fx.txt", 0), 0u) << error.text;
  }
}

// Put before the notes of the music tests that need a lead or bass. The release of 0.2 s matters
// to the tests of loops and tails.
constexpr const char* kVoices =
    "voice lead square duty 0.25 volume 0.3 release 0.2\n"
    "voice bass triangle volume 0.5 release 0.2\n";

TEST(MusicSource, NoteLengthsFollowTheTempo) {
  // One 4/4 bar at 120 quarter notes a minute lasts exactly two seconds.
  kz::Song song = Tune(std::string("tempo 120\nloop\n") + kVoices +
                           "lead: o4 c4 d8 e8 f4. g8\n"
                           "bass: o2 c2 r2\n",
                       "song.txt");
  EXPECT_TRUE(song.loop);
  // The lead adds up to 0.5 + 0.25 + 0.25 + 0.75 + 0.25 = 2 s. The release of the last note must
  // not lengthen a looping piece, so the frame count is exact.
  EXPECT_EQ(song.audio.frames(), size_t(2 * kz::kRate));
}

TEST(MusicSource, RepeatsPatternsAndTiesAreShorthands) {
  // Renders the notes and returns the left channel, so two spellings are equal only if every
  // sample is. The pattern is defined in each song, used or not.
  auto render = [](const std::string& notes) {
    return Tune(std::string("tempo 150\nloop\n") + kVoices + "pattern up: c e g\n" + "lead: " + notes, "song.txt")
        .audio.l;
  };
  // The count after the bracket repeats the group, and ^4 lengthens the c4 by another quarter to a
  // half note.
  EXPECT_EQ(render("o4 l8 [c e g]2 c4 ^4"), render("o4 l8 c e g c e g c2"));
  EXPECT_EQ(render("o4 l8 $up $up c2"), render("o4 l8 c e g c e g c2"));
  // The signs > and < move one octave up and down from the current one, here from 4 to 5 and back.
  EXPECT_EQ(render("o4 l8 c > c < c2."), render("o4 l8 c o5 c o4 c2."));
}

TEST(MusicSource, LoopPlaysLikeContinuousRepetition) {
  // Release tails ringing past the end must reappear at the start, so a
  // looped piece sounds exactly like the second of two back-to-back plays.
  const std::string body = "lead: o5 l4 c e g >c<\nbass: o3 l2 c g\n";
  kz::Song once = Tune(std::string("tempo 100\nloop\n") + kVoices + body, "a.txt");
  // The body is written twice and played without looping, so the second play begins at frame n
  // with the tails of the first still sounding. The tail setting leaves room for the last release.
  kz::Song twice = Tune(std::string("tempo 100\ntail 1\n") + kVoices + body + body, "b.txt");
  const size_t n = once.audio.frames();
  // The loop below reads up to frame 2n - 1 of the longer piece.
  ASSERT_GE(twice.audio.frames(), 2 * n);
  double worst = 0;
  for (size_t i = 0; i < n; ++i) worst = std::max(worst, double(std::fabs(once.audio.l[i] - twice.audio.l[n + i])));
  EXPECT_LT(worst, 1e-5);
}

TEST(MusicSource, JinglesKeepTheirTailAndEndAtRest) {
  kz::Song song = Tune(std::string("tempo 120\ntail 0.5\n") + kVoices + "lead: o4 c4\n", "j.txt");
  EXPECT_FALSE(song.loop);
  // A quarter note at tempo 120 lasts half a second, and the tail adds another half. The release
  // of 0.2 s ends well inside that tail, so the last sample can be exactly zero.
  EXPECT_EQ(song.audio.frames(), size_t(0.5 * kz::kRate) + size_t(0.5 * kz::kRate));
  EXPECT_EQ(song.audio.l.back(), 0.0f);
}

TEST(MusicSource, RejectsBadNoteText) {
  const char* cases[] = {
      "lead: c5\n",          // no such length
      "lead: [c d\n",        // unclosed repeat
      "lead: c d]\n",        // stray bracket
      "lead: $nope\n",       // unknown pattern
      "lead: h\n",           // not a note
      "lead: v16 c\n",       // volume out of range
      "drum: c\n",           // unknown voice
      "tempo 5\nlead: c\n",  // silly tempo
      "lead: ^4\n",          // tie with nothing to tie
      "voice x organ\n",     // unknown wave
  };
  // Tells whether the text was turned down, and also checks that the message starts with the file
  // name.
  auto refused = [](const std::string& text) {
    kz::Song song;
    Error error;
    bool ok = kz::render_song(text, "bad.txt", &song, &error);
    EXPECT_EQ(std::string(error.text).rfind("bad.txt", 0), 0u) << error.text;
    return !ok;
  };
  // The valid voices come first, so a case is not refused merely because lead is unknown.
  for (const char* c : cases) EXPECT_TRUE(refused(std::string(kVoices) + c)) << c;
  // This text declares its own voice and goes in without the shared ones.
  EXPECT_TRUE(refused("voice k drums\nk: k s q\n"));
  EXPECT_TRUE(refused(kVoices)) << "no notes";
}

}  // namespace
