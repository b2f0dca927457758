// Exporting runs with the real binary: a 600-pass run to every output at
// once, effect onsets at their passes, the failures a user can meet, the
// progress line on a terminal, and the lossy video kinds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "audio.h"
#include "export/ogg_music.h"
#include "export/wav.h"
#include "support/bmp.h"
#include "support/run.h"

namespace {

// One sample frame holds a left and a right 16-bit sample, so a pass is 735 * 2 = 1470 entries in
// a sample vector and 735 * 4 = 2940 bytes in a file. At 44100 Hz, 60 passes make one second.
constexpr long long kPassFrames = 735;  // sample frames per pass
// Packed RGB, 230400 bytes a screen. The PNG and BMP loaders and the raw video read below all use
// this layout, so their pictures compare byte for byte.
constexpr size_t kScreenBytes = 320 * 240 * 3;

// PLAY at once; the next-world jingle; then fire straight up from the middle:
// the music starts, is halted and replaced, shots, hits, a lost ship and
// its return all sound within 600 passes.
const char kScript[] =
    "1 START\n"
    "260 -\n"
    "339 X\n";

// Single quotes keep the shell from splitting or expanding a path; a path with a single quote in
// it would end the quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Standard output of a command run through the shell (paths here are test
// folders without quotes in them).
std::string Output(const std::string& command) {
  // The output is collected by length, so binary data such as raw samples passes through with its
  // zero bytes. The command's exit status is dropped: a failed command shows only as missing or
  // short output, which the callers notice by checking sizes or contents.
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// The shell's && gives status 0 only when both commands are found on the PATH.
bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0; }

// Reads through libpng's simplified interface. An unreadable file or one that is not 320 by 240
// gives an empty vector, which the callers catch by comparing the size with kScreenBytes.
std::vector<uint8_t> LoadPngRgb(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Must come after the header is read, which fills in the file's own format, and before
  // PNG_IMAGE_SIZE, which works out the buffer from the format asked for.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  if (image.width != 320 || image.height != 240) return {};
  return pixels;
}

// Flattens the pixels to r, g, b bytes, the order LoadPngRgb gives, so the two can be compared
// with ==. A file that does not load gives an empty vector.
std::vector<uint8_t> LoadBmpRgb(const std::string& path) {
  Image image;
  if (!LoadBmp(path, &image)) return {};
  std::vector<uint8_t> rgb;
  for (const Rgb& p : image.pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
  return rgb;
}

// Returns the samples interleaved, left then right. A failed read is recorded with EXPECT, since
// ASSERT cannot be used in a function that returns a value; the test goes on, so callers assert
// the size before they index.
std::vector<int16_t> WavSamples(const std::string& path) {
  Pcm pcm;
  Error error;
  EXPECT_TRUE(ReadWav(path, &pcm, &error)) << path << ": " << error.text;
  return pcm.samples;
}

// Six digits with leading zeros make the order of the names the order of the passes: pass 7 is
// "/pass-000007.png". The slash is part of the name, so the folder is given without one at its
// end.
std::string FrameName(const std::string& dir, long long pass) {
  char name[32];
  std::snprintf(name, sizeof name, "/pass-%06lld.png", pass);
  return dir + name;
}

// Names come back sorted, as ls writes them, and -A includes those that begin with a dot, so
// hidden leftovers count too. A folder that cannot be listed also gives an empty list. The loop
// relies on a newline after each name.
std::vector<std::string> ListFolder(const std::string& dir) {
  std::vector<std::string> names;
  std::string out = Output("ls -A " + Quote(dir));
  size_t at = 0;
  while (at < out.size()) {
    size_t nl = out.find('\n', at);
    names.push_back(out.substr(at, nl - at));
    at = nl + 1;
  }
  return names;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// One run writes sound, frames, video, trace and screenshots, and the outputs are then checked
// against each other: the frames against the screenshots, the video's pictures against the frames,
// and its sound against the WAV file.
TEST(ExportRun, SixHundredPassesToSoundFramesAndVideo) {
  ASSERT_TRUE(HaveFfmpeg()) << "ffmpeg and ffprobe are needed (scripts/setup.sh test installs them)";
  TempDir dir;
  WriteText(dir.File("input.txt"), kScript);
  std::vector<std::string> args = {"--data",         KZ_ASSETS,   "--input",         "input.txt",
                                   "--export-audio", "sound.wav", "--export-frames", "frames",
                                   "--export-video", "run.mkv",   "--trace",         "trace.jsonl"};
  // A screenshot of every pass, to hold the frames against.
  for (long long k = 1; k <= 600; ++k)
    args.insert(args.end(), {"--screenshot", std::to_string(k) + ":shot-" + std::to_string(k) + ".bmp"});
  RunResult run = RunGame(args, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("exporting"), std::string::npos) << "progress is for terminals only: " << run.err;
  // The script's length: 600 passes.
  EXPECT_EQ(ReadTrace(dir.File("trace.jsonl")).size(), 600u);

  // The sound: exactly 600 passes of 735 stereo frames.
  const std::vector<int16_t> sound = WavSamples(dir.File("sound.wav"));
  // 600 * 735 * 2 = 882000 samples. In bytes that is 1764000, and the next check adds the 44 bytes
  // of the WAV header.
  ASSERT_EQ(sound.size(), 600u * kPassFrames * 2);
  EXPECT_EQ(ReadText(dir.File("sound.wav")).size(), 44u + 600u * kPassFrames * 4);
  // Pass 1 starts the title music, the PLAY sound and halts the music: only
  // the sound is heard. Pass 2 starts the next world's jingle on top of it.
  Pcm select, begin;
  Error error;
  ASSERT_TRUE(ReadWav(std::string(KZ_ASSETS) + "/sfx/select.wav", &select, &error)) << error.text;
  ASSERT_TRUE(DecodeOgg(std::string(KZ_ASSETS) + "/sfx/begin.ogg", &begin, &error)) << error.text;
  // The first 1470 samples must be the effect's own values, with nothing mixed in and no gain
  // applied.
  for (size_t i = 0; i < 2 * kPassFrames; ++i) ASSERT_EQ(sound[i], select.samples[i]) << "sample " << i;
  // In pass 2 the effect goes on from its 1470th sample while the jingle starts from its own
  // sample 0. The sum is compared unclipped, so the two sounds must stay within 16 bits together
  // here.
  for (size_t i = 0; i < 2 * kPassFrames; ++i) {
    const size_t at = 2 * kPassFrames + i;
    ASSERT_EQ(sound[at], select.samples[at] + begin.samples[i]) << "sample " << at;
  }

  // The frames: exactly 600 PNGs, each with the pixels of its pass's screenshot.
  const std::vector<std::string> names = ListFolder(dir.File("frames"));
  // The count comes before front() and back(), which need a list that is not empty. With 600 names
  // in sorted order, the first and last show where the numbering starts and ends.
  ASSERT_EQ(names.size(), 600u);
  EXPECT_EQ(names.front(), "pass-000001.png");
  EXPECT_EQ(names.back(), "pass-000600.png");
  // Kept for the whole test, because the decoded video is compared with the same pictures further
  // down. All 600 take about 138 MB.
  std::map<long long, std::vector<uint8_t>> frames;
  for (long long k = 1; k <= 600; ++k) {
    frames[k] = LoadPngRgb(FrameName(dir.File("frames"), k));
    ASSERT_EQ(frames[k].size(), kScreenBytes) << "pass " << k;
  }
  for (long long k = 1; k <= 600; ++k) {
    std::vector<uint8_t> bmp = LoadBmpRgb(dir.File("shot-" + std::to_string(k) + ".bmp"));
    ASSERT_EQ(bmp.size(), kScreenBytes) << "pass " << k;
    // A plain == inside EXPECT_TRUE keeps the failure message to the pass number; EXPECT_EQ would
    // print bytes of both pictures as well.
    EXPECT_TRUE(bmp == frames[k]) << "pass " << k;
  }
  // Guards against an export and screenshots that agree only because the picture never changes.
  EXPECT_FALSE(frames[1] == frames[302]);

  // The video: 600 frames at 60 a second, each the screen of its pass; the
  // sound the WAV file's, sample for sample (FLAC is lossless): 10 s.
  const std::string video = dir.File("run.mkv");
  // With -count_frames ffprobe decodes the streams and counts what it gets, so nb_read_frames does
  // not rest on what the container claims. ffprobe writes this count and the rates as JSON strings
  // but the channels as a number, hence the mixed types compared below.
  nlohmann::json probe = nlohmann::json::parse(
      Output("ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,r_frame_rate,nb_read_frames,"
             "sample_rate,channels -show_entries format=duration -of json " +
             Quote(video)));
  ASSERT_EQ(probe["streams"].size(), 2u) << probe.dump();
  for (const nlohmann::json& s : probe["streams"]) {
    if (s["codec_type"] == "video") {
      EXPECT_EQ(s["codec_name"], "ffv1");
      EXPECT_EQ(s["r_frame_rate"], "60/1");
      EXPECT_EQ(s["nb_read_frames"], "600");
    } else {
      EXPECT_EQ(s["codec_name"], "flac");
      EXPECT_EQ(s["sample_rate"], "44100");
      EXPECT_EQ(s["channels"], 2);
    }
  }
  EXPECT_EQ(probe["format"]["duration"], "10.000000");
  // Raw 16-bit little-endian samples without a header, at the stream's own rate and channel count,
  // so no resampling comes between the two sounds. The WAV file is compared from byte 44, after
  // its header.
  const std::string audio = Output("ffmpeg -v error -i " + Quote(video) + " -map 0:a -f s16le -c:a pcm_s16le -");
  EXPECT_EQ(audio.size(), 600u * kPassFrames * 4) << "10 s of sound";
  EXPECT_TRUE(audio == ReadText(dir.File("sound.wav")).substr(44));
  // Read one picture at a time from the pipe, since the whole decoded video is about 138 MB. A
  // read that gets less than a full picture ends the loop.
  std::FILE* decoded =
      popen(("ffmpeg -v error -i " + Quote(video) + " -map 0:v -f rawvideo -pix_fmt rgb24 -").c_str(), "r");
  ASSERT_NE(decoded, nullptr);
  std::vector<uint8_t> picture(kScreenBytes);
  long long k = 0;
  while (std::fread(picture.data(), 1, picture.size(), decoded) == picture.size()) {
    ++k;
    // Surplus pictures are counted but not looked up, because frames[k] would add an empty entry
    // for them. The count after the loop then fails.
    if (k <= 600) {
      EXPECT_TRUE(picture == frames[k]) << "video frame " << k;
    }
  }
  pclose(decoded);
  EXPECT_EQ(k, 600);
}

// Sound files that tell their onsets apart: the real hit, every other
// effect a single frame of its own value, the music silent.
class MarkedSounds {
 public:
  // Builds a data folder with the real graphics linked in and a sound folder of its own. Failures
  // are recorded without stopping, as ASSERT cannot be used in a constructor.
  MarkedSounds() {
    std::string gfx = std::string(KZ_ASSETS) + "/gfx";
    EXPECT_EQ(symlink(gfx.c_str(), dir_.File("gfx").c_str()), 0);
    mkdir(dir_.File("sfx").c_str(), 0777);
    WriteText(dir_.File("sfx/hit.wav"), ReadText(std::string(KZ_ASSETS) + "/sfx/hit.wav"));
    // The values run from 1000 for "move" to 8000 for "ohno", with the right channel the negative
    // of the left, so a wrong effect or swapped channels would show in the samples.
    int value = 1000;
    for (const char* name : {"move", "select", "shoot00", "shoot01", "artifice", "oneup", "okay", "ohno"}) {
      kz::Stereo mark;
      // One element a channel makes the effect a single sample frame long, so it marks exactly
      // where it was started.
      mark.l = {value / 32767.0f};
      mark.r = {-value / 32767.0f};
      Save("sfx/" + std::string(name) + ".wav", kz::encode_wav(mark));
      value += 1000;
    }
    // One second of stereo silence, encoded into each of the five music files, so the effects are
    // all that can be heard in the export.
    kz::Stereo silence;
    silence.l.assign(44100, 0.0f);
    silence.r.assign(44100, 0.0f);
    int serial = 1;
    for (const char* name : {"music_menu", "music_ingame", "clear", "begin", "gameover"}) {
      std::vector<uint8_t> ogg;
      Error error;
      if (!kz::encode_ogg(silence, 0.45f, serial++, &ogg, &error)) ADD_FAILURE() << error.text;
      Save("sfx/" + std::string(name) + ".ogg", ogg);
    }
  }
  const std::string& path() const { return dir_.path(); }
  // The samples of the effect a request names ("sfx_hit": sfx/hit.wav).
  const Pcm& Effect(const std::string& request) {
    Pcm& pcm = effects_[request];
    Error error;
    if (pcm.samples.empty()) {
      EXPECT_TRUE(ReadWav(dir_.File("sfx/" + request.substr(4) + ".wav"), &pcm, &error)) << error.text;
    }
    return pcm;
  }

 private:
  void Save(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Built from the byte range and not from a C string, so zero bytes inside the file are kept.
    WriteText(dir_.File(name), std::string(bytes.begin(), bytes.end()));
  }
  TempDir dir_;
  std::map<std::string, Pcm> effects_;
};

TEST(ExportRun, EffectsStartAtTheFirstSampleOfTheirPass) {
  MarkedSounds data;
  Pcm music;
  Error error;
  ASSERT_TRUE(DecodeOgg(data.path() + "/sfx/begin.ogg", &music, &error)) << error.text;
  // The codec is lossy, so the decoded silence is checked to be exactly zero; any noise would
  // break the exact comparison below, which adds up effects only.
  for (int16_t s : music.samples) ASSERT_EQ(s, 0) << "the music must be silent here";

  TempDir dir;
  WriteText(dir.File("input.txt"), kScript);
  std::vector<std::string> args = {"--data", data.path(),      "--input",   "input.txt", "--frames",
                                   "600",    "--export-audio", "sound.wav", "--trace",   "trace.jsonl"};
  RunResult run = RunGame(args, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<int16_t> sound = WavSamples(dir.File("sound.wav"));
  ASSERT_EQ(sound.size(), 600u * kPassFrames * 2);

  // Each effect of pass k laid in from sample frame (k - 1) * 735.
  std::vector<int32_t> expected(sound.size(), 0);
  // 0 means no hit yet, which works because passes are numbered from 1.
  long long first_hit = 0;
  int effects = 0;
  for (const nlohmann::json& line : ReadTrace(dir.File("trace.jsonl"))) {
    const long long pass = line["pass"];
    for (const nlohmann::json& request : line["audio"]) {
      const std::string name = request;
      // Tests for the prefix at position 0. Other requests are passed over, as they leave nothing
      // to add to the expected sound.
      if (name.rfind("sfx_", 0) != 0) continue;
      if (name == "sfx_hit" && first_hit == 0) first_hit = pass;
      ++effects;
      const Pcm& pcm = data.Effect(name);
      // Pass 1 starts at sample 0 and pass 3 at 2 * 735 * 2 = 2940. An effect still sounding when
      // the run ends is cut off there by the loop's second condition.
      const size_t at = static_cast<size_t>((pass - 1) * kPassFrames * 2);
      for (size_t i = 0; i < pcm.samples.size() && at + i < expected.size(); ++i) expected[at + i] += pcm.samples[i];
    }
  }
  ASSERT_GT(first_hit, 0) << "the script should hit something";
  // Without a fair number of effects the comparison could pass on a nearly silent run.
  EXPECT_GE(effects, 20);
  for (size_t i = 0; i < sound.size(); ++i) {
    // Checked first, so that a sum beyond 16 bits is reported as a fault of the test's case and
    // not as a wrong sample. In the next message, sample 2940 is sample frame 1470 of pass 3.
    ASSERT_LE(std::abs(expected[i]), 32767) << "the case should not clip, sample " << i;
    ASSERT_EQ(sound[i], expected[i]) << "sample frame " << i / 2 << " (pass " << i / 2 / kPassFrames + 1 << ")";
  }
  // The first hit, alone: silence in the pass before, its own first samples
  // from the first sample frame of its pass on.
  const Pcm& hit = data.Effect("sfx_hit");
  const size_t onset = static_cast<size_t>((first_hit - 1) * kPassFrames * 2);
  // Going back one pass needs the first hit to come after pass 1, or the index would wrap below
  // zero; the script does not fire before pass 339.
  for (size_t i = onset - 2 * kPassFrames; i < onset; ++i) EXPECT_EQ(sound[i], 0) << "sample " << i;
  for (size_t i = 0; i < 2 * kPassFrames; ++i) ASSERT_EQ(sound[onset + i], hit.samples[i]) << "sample " << onset + i;

  // The same run gives the same file.
  args[7] = "again.wav";
  // args[7] is the value after --export-audio; reordering the arguments above means changing that
  // index as well. The first sound file keeps its name, so the two can be compared.
  ASSERT_EQ(RunGame(args, dir.path()).status, 0);
  EXPECT_TRUE(ReadText(dir.File("again.wav")) == ReadText(dir.File("sound.wav")));
}

// One row of the failure table. The name also becomes the test's name, and "EmptyScript" is looked
// for by the test to choose the script it writes.
struct FailureCase {
  const char* name;
  std::vector<std::string> args;  // after --data and --input input.txt; $DIR is the run's folder
  const char* path;               // the PATH the game gets; null: the test's own
  int status;
  std::string message;  // $DIR is the run's folder
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// FailureCase; without it a failing case is printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ExportFailure : public ::testing::TestWithParam<FailureCase> {};

// Replaces each $DIR, searching from the start again every time: "$DIR/bin" in /tmp/a becomes
// "/tmp/a/bin". The folder's own name must not contain $DIR, or the loop would not end.
std::string Expand(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("$DIR")) != std::string::npos;) text.replace(at, 4, dir);
  return text;
}

// Each case must end with its status and message, leaving neither out.mkv nor anything in its
// temporary folder.
TEST_P(ExportFailure, EndsWithOneClearLine) {
  const FailureCase& c = GetParam();
  TempDir dir;
  // A script with only a comment has no last pass to take a length from, which is what the
  // EmptyScript case needs. The other cases get the usual script.
  WriteText(dir.File("input.txt"), std::string(c.name) == "EmptyScript" ? "# nothing\n" : kScript);
  WriteText(dir.File("file"), "a file, not a folder\n");
  mkdir(dir.File("tmp").c_str(), 0777);
  // An ffmpeg that fails at once.
  mkdir(dir.File("bin").c_str(), 0777);
  // It exits without reading its input, so the game may find the pipe closed while still writing
  // pictures. The report must then be ffmpeg's status, which is why "Broken pipe" is ruled out
  // below. The script uses an absolute /bin/sh and the shell's own echo, so it runs even when the
  // PATH holds this folder alone.
  WriteText(dir.File("bin/ffmpeg"), "#!/bin/sh\necho 'ffmpeg: out of luck' >&2\nexit 3\n");
  chmod(dir.File("bin/ffmpeg").c_str(), 0755);
  std::vector<std::string> args = {"--data", KZ_ASSETS, "--input", "input.txt"};
  for (const std::string& a : c.args) args.push_back(Expand(a, dir.path()));
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The variables are changed in the test's own process for the game to inherit. An empty string
  // is a PATH with no ffmpeg on it, while null leaves the PATH alone. Both variables are put back
  // before the checks, so a failure does not affect later tests.
  if (c.path) setenv("PATH", Expand(c.path, dir.path()).c_str(), 1);
  setenv("TMPDIR", dir.File("tmp").c_str(), 1);
  RunResult run = RunGame(args, dir.path());
  setenv("PATH", saved_path.c_str(), 1);
  unsetenv("TMPDIR");
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_NE(run.err.find(Expand(c.message, dir.path())), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Broken pipe"), std::string::npos) << run.err;
  EXPECT_FALSE(Exists(dir.File("out.mkv")));
  // TMPDIR pointed at this folder, which was created empty, so whatever is listed here was left by
  // the run.
  EXPECT_TRUE(ListFolder(dir.File("tmp")).empty()) << "temporary files left behind";
}

// In these cases status 1 goes with an output that cannot be written and status 2 with a request
// that cannot be carried out as given. /dev/full is Linux's device on which every write fails for
// lack of space, and "file" is the plain file the test creates where a folder is wanted.
INSTANTIATE_TEST_SUITE_P(
    Table, ExportFailure,
    ::testing::Values(
        FailureCase{"NoFfmpeg",
                    {"--frames", "100", "--export-video", "out.mkv"},
                    "",
                    1,
                    "korvozap: --export-video needs the ffmpeg command, which is not installed (on Debian: apt-get "
                    "install ffmpeg)"},
        FailureCase{"FfmpegFails",
                    {"--frames", "100", "--export-video", "out.mkv"},
                    "$DIR/bin",
                    1,
                    "korvozap: cannot write $DIR/out.mkv: ffmpeg failed with status 3"},
        FailureCase{"VideoIntoAMissingFolder",
                    {"--frames", "100", "--export-video", "none/out.mkv"},
                    nullptr,
                    1,
                    "korvozap: cannot write $DIR/none/out.mkv: No such file or directory"},
        FailureCase{"AudioToAFullDisk",
                    {"--frames", "100", "--export-audio", "/dev/full"},
                    nullptr,
                    1,
                    "korvozap: cannot write /dev/full: No space left on device"},
        FailureCase{"FramesThroughAFile",
                    {"--frames", "100", "--export-frames", "file/frames"},
                    nullptr,
                    1,
                    "korvozap: cannot write $DIR/file/frames: Not a directory"},
        FailureCase{"FramesOverAFile",
                    {"--frames", "100", "--export-frames", "file"},
                    nullptr,
                    1,
                    "korvozap: cannot write $DIR/file: Not a directory"},
        FailureCase{"EmptyScript",
                    {"--export-audio", "out.wav"},
                    nullptr,
                    2,
                    "input.txt: no passes to export; give their number with --frames N"}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

// Runs the game with its standard error on a terminal; returns what the
// terminal showed.
std::string RunOnTerminal(const std::vector<std::string>& args, const std::string& cwd, int* status) {
  int terminal = -1;
  // The child gets the new terminal as its standard input, output and error, so the text read
  // below holds all three streams' traffic in one.
  pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // _exit leaves the child without running the test program's exit handlers or flushing its
    // copied buffers. 126 and 127 tell a failed chdir and a failed exec apart from the game's own
    // status.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // execv wants pointers to non-const characters but does not change them. The strings belong to
    // args, which outlives the call, and the list must end with a null pointer.
    std::vector<char*> argv = {const_cast<char*>(KZ_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(KZ_BINARY, argv.data());
    _exit(127);
  }
  // Read to the end before waiting: a child that fills the terminal's buffer would block, and
  // waitpid would then never return. On Linux the read fails, rather than returning 0, once the
  // child's side is closed, and either ends the loop.
  std::string shown;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(terminal, buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<size_t>(n));
  close(terminal);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return shown;
}

TEST(ExportRun, ShowsItsProgressOnATerminal) {
  TempDir dir;
  WriteText(dir.File("input.txt"), kScript);
  int status = -1;
  const std::string shown =
      RunOnTerminal({"--data", KZ_ASSETS, "--input", "input.txt", "--frames", "150", "--export-frames", "frames"},
                    dir.path(), &status);
  EXPECT_EQ(status, 0) << shown;
  // One line rewritten in place, ended when the export is.
  EXPECT_NE(shown.find("\rkorvozap: exporting pass 1 of 150 (0 %)"), std::string::npos) << shown;
  // 75 of 150 is exactly 50 %. For pass 1 the share is 0.67 %, shown as 0, so the percentage is
  // rounded down.
  EXPECT_NE(shown.find("\rkorvozap: exporting pass 75 of 150 (50 %)"), std::string::npos) << shown;
  // The game's newline reaches the reader as "\r\n", since a terminal by default puts a carriage
  // return before each newline.
  EXPECT_NE(shown.find("\rkorvozap: exporting pass 150 of 150 (100 %)\r\n"), std::string::npos) << shown;
  EXPECT_EQ(ListFolder(dir.File("frames")).size(), 150u);
}

// The file name is the only thing that tells the game which kind of video to make; the codecs are
// the names ffprobe reports for it. "run.MP4" also checks that an ending in capitals is
// understood.
struct LossyCase {
  const char* file;
  const char* video_codec;
  const char* audio_codec;
};

class LossyVideo : public ::testing::TestWithParam<LossyCase> {};

TEST_P(LossyVideo, HoldsEveryPassAndTheSound) {
  ASSERT_TRUE(HaveFfmpeg()) << "ffmpeg and ffprobe are needed (scripts/setup.sh test installs them)";
  TempDir dir;
  WriteText(dir.File("input.txt"), kScript);
  RunResult run = RunGame(
      {"--data", KZ_ASSETS, "--input", "input.txt", "--frames", "120", "--export-video", GetParam().file}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  nlohmann::json probe = nlohmann::json::parse(
      Output("ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,r_frame_rate,nb_read_frames,"
             "duration,width,height -of json " +
             Quote(dir.File(GetParam().file))));
  ASSERT_EQ(probe["streams"].size(), 2u) << probe.dump();
  for (const nlohmann::json& s : probe["streams"]) {
    if (s["codec_type"] == "video") {
      EXPECT_EQ(s["codec_name"], GetParam().video_codec);
      EXPECT_EQ(s["r_frame_rate"], "60/1");
      EXPECT_EQ(s["nb_read_frames"], "120");
      EXPECT_EQ(s["width"], 320);
      EXPECT_EQ(s["height"], 240);
    } else {
      EXPECT_EQ(s["codec_name"], GetParam().audio_codec);
    }
  }
  // The sound lasts as long as the run, give or take the codec's framing.
  const std::string audio =
      Output("ffmpeg -v error -i " + Quote(dir.File(GetParam().file)) + " -map 0:a -f s16le -ac 2 -ar 44100 -");
  // 4 bytes a sample frame at 44100 Hz: 120 passes are 120 * 735 * 4 = 352800 bytes, or 2.0 s. The
  // decoder was told to give stereo at 44100 Hz, so this holds whatever rate the codec uses. The
  // tolerance is 2205 sample frames.
  EXPECT_NEAR(static_cast<double>(audio.size()) / 4 / 44100, 2.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LossyVideo,
                         ::testing::Values(LossyCase{"run.webm", "vp9", "opus"}, LossyCase{"run.MP4", "h264", "aac"}),
                         [](const ::testing::TestParamInfo<LossyCase>& i) {
                           // Test names may hold only letters, digits and underscores, so they are
                           // made of the codecs and not of the file name with its dot.
                           return std::string(i.param.video_codec) + "_" + i.param.audio_codec;
                         });

// Ctrl+C during an export, while ffmpeg is slow to finish (a wrapper waits 2
// seconds after each of its runs, longer than the stop's watchdog allows a
// clean stop): one signal lets the export finish its video with every pass
// played, saying so; a second one ends the program at once.
struct StopCase {
  const char* name;
  int signals;
  int status;
};

class ExportStopped : public ::testing::TestWithParam<StopCase> {};

TEST_P(ExportStopped, FinishesItsFilesUnlessStoppedTwice) {
  ASSERT_TRUE(HaveFfmpeg()) << "ffmpeg and ffprobe are needed (scripts/setup.sh test installs them)";
  const StopCase& c = GetParam();
  TempDir dir;
  // The last line lies so far ahead that the export is still playing when the signal arrives.
  WriteText(dir.File("input.txt"), "1 START\n99999 X\n");
  mkdir(dir.File("bin").c_str(), 0777);
  // Looked up before the PATH is changed and written into the wrapper as a full path; a bare
  // "ffmpeg" there would find the wrapper itself. tr drops the newline that would otherwise end up
  // inside the quotes.
  const std::string ffmpeg = Output("command -v ffmpeg | tr -d '\\n'");
  WriteText(dir.File("bin/ffmpeg"), "#!/bin/sh\n'" + ffmpeg + "' \"$@\"\nstatus=$?\nsleep 2\nexit $status\n");
  chmod(dir.File("bin/ffmpeg").c_str(), 0755);
  const std::string path = dir.File("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  // Started by hand, because the test has to send signals while the game runs. PATH and TMPDIR are
  // set in the child only, so nothing needs putting back.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("PATH", path.c_str(), 1);
    setenv("TMPDIR", dir.path().c_str(), 1);
    // Standard error goes to a file that the parent can read while the game is still running.
    int err = open(dir.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    execl(KZ_BINARY, KZ_BINARY, "--headless", "--data", KZ_ASSETS, "--input", dir.File("input.txt").c_str(), "--trace",
          dir.File("trace.jsonl").c_str(), "--export-video", dir.File("out.mkv").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Polls every 10 ms for up to 3000 rounds, about 30 seconds, then asks once more, so the result
  // tells whether the condition was met or the time ran out.
  auto waited_for = [](const std::function<bool()>& done) {
    for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  // 100 complete lines in the trace show that the export is well under way before the signal is
  // sent.
  EXPECT_TRUE(waited_for([&] {
    const std::string trace = ReadText(dir.File("trace.jsonl"));
    return std::count(trace.begin(), trace.end(), '\n') >= 100;
  }));
  kill(pid, SIGINT);
  const std::string finishing = "finishing the export with the passes played (Ctrl+C again ends at once)";
  if (c.signals == 2) {
    // The second signal waits until the first has been answered. Two SIGINTs sent close together
    // could merge into one, as a pending signal of this kind is not queued.
    EXPECT_TRUE(waited_for([&] { return ReadText(dir.File("err")).find(finishing) != std::string::npos; }))
        << ReadText(dir.File("err"));
    kill(pid, SIGINT);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // Death by a signal is written the way a shell does it, so SIGINT gives 128 + 2 = 130, and an
  // exit with status 130 counts the same.
  const int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  const std::string err = ReadText(dir.File("err"));
  EXPECT_EQ(status, c.status) << err;
  EXPECT_EQ(err.find("the clean stop did not finish in time"), std::string::npos) << err;
  // The pass at which the signal lands differs from run to run, so the number expected in the
  // message and in the video is taken from the trace.
  const size_t passes = ReadTrace(dir.File("trace.jsonl")).size();
  EXPECT_NE(err.find("korvozap: stopped after pass " + std::to_string(passes) + "; " + finishing), std::string::npos)
      << err;
  if (c.signals == 1) {
    // This form of output is the bare number and a newline. After two signals the video is not
    // examined, since the program ends without finishing it.
    const std::string frames = Output(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=nb_read_frames -of csv=p=0 " +
        Quote(dir.File("out.mkv")));
    EXPECT_EQ(frames, std::to_string(passes) + "\n") << "the video does not hold the passes played";
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, ExportStopped,
                         ::testing::Values(StopCase{"Once", 1, 0}, StopCase{"Twice", 2, 128 + SIGINT}),
                         [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

}  // namespace
