/*
 * Turns each presented pass into a picture and a slice of mixed sound, and sends them to the
 * chosen outputs. Open settles the outputs, AddSound loads the clips and Request changes what the
 * mixer plays; Pass then mixes and writes, so a request must come before the pass it belongs to. A
 * failing output in Pass abandons the whole export. Finish completes the WAV file before the
 * video, which is made from it.
 */
#include "export/exporter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "draw/file_output.h"
#include "draw/png.h"
#include "export/ogg_music.h"

std::string ExportFrameName(const std::string& dir, long long pass) {
  char name[32];
  std::snprintf(name, sizeof name, "/pass-%06lld.png", pass);
  return dir + name;
}

bool RunExporter::Failed(const std::string& path, const char* reason, Error* error) {
  Fail(error, "cannot write %s: %s", path.c_str(), reason);
  Abandon();
  return false;
}

bool RunExporter::Open(const ExportSettings& settings, Error* error) {
  settings_ = settings;
  settings_.audio = AbsolutePath(settings.audio);
  settings_.frames = AbsolutePath(settings.frames);
  settings_.video = AbsolutePath(settings.video);
  sound_ = !settings_.audio.empty() || !settings_.video.empty();
  // The start of the pass after the last is the total length: 10 passes need 7350 frames. It is
  // checked before any output is created.
  const uint64_t frames = static_cast<uint64_t>(PassStartFrame(settings_.passes + 1));
  if (sound_ && frames > WavWriter::kMaxFrames) {
    return Fail(error, "a run of %lld passes is too long for the sound's WAV file (at most %llu passes)",
                settings_.passes,
                static_cast<unsigned long long>(WavWriter::kMaxFrames / (kSampleRate / kPassesPerSecond)));
  }
  open_ = true;
  if (!settings_.video.empty()) {
    if (!video_.Open(settings_.video, error)) {
      open_ = false;
      return false;
    }
    video_on_ = true;
  }
  if (sound_) {
    // Without a WAV file of its own the sound goes into the video's temporary folder, so the video
    // must be opened first.
    const std::string wav = settings_.audio.empty() ? video_.TemporaryWav() : settings_.audio;
    if (!wav_.Open(wav)) return Failed(wav, wav_.Reason(), error);
    // The spare frame is for rates that do not divide evenly, where some passes are one frame
    // longer.
    mix_.resize(static_cast<size_t>(kSampleRate / kPassesPerSecond + 1) * 2);
  }
  if (!settings_.frames.empty()) {
    // The folder for the frames (and those above it), made when missing.
    if (!MakeFolder(settings_.frames, 0777)) return Failed(settings_.frames, std::strerror(errno), error);
    frame_path_ = ExportFrameName(settings_.frames, 1);
  }
  progress_ = isatty(STDERR_FILENO) == 1;
  return true;
}

bool RunExporter::AddSound(const char* name, const char* path, bool music, Error* error) {
  Clip clip{name, music, Pcm{}};
  Error reason;
  if (!(music ? DecodeOgg(path, &clip.pcm, &reason) : ReadWav(path, &clip.pcm, &reason))) {
    return Fail(error, "cannot mix %s: %s", path, reason.text);
  }
  // The mixer keeps pointers to these samples, so clips_ must not grow while a sound from it still
  // plays.
  clips_.push_back(std::move(clip));
  return true;
}

void RunExporter::Request(const char* name, int loops) {
  if (!sound_) return;
  if (!name) {
    mixer_.HaltMusic();
    return;
  }
  // The first clip with the name is taken; an unknown name is ignored.
  for (const Clip& clip : clips_) {
    if (clip.name != name) continue;
    if (clip.music) {
      mixer_.PlayMusic(&clip.pcm, loops);
    } else {
      mixer_.PlaySound(&clip.pcm);
    }
    return;
  }
}

bool RunExporter::Pass(const uint8_t* rgb, Error* error) {
  if (!open_) return false;
  ++pass_;
  if (sound_) {
    // Taken as a difference of two starts, so that rounding never adds up over a long run.
    const size_t frames = static_cast<size_t>(PassStartFrame(pass_ + 1) - PassStartFrame(pass_));
    mixer_.Mix(mix_.data(), frames);
    if (!wav_.Write(mix_.data(), frames)) return Failed(wav_.path(), wav_.Reason(), error);
  }
  if (!settings_.frames.empty()) {
    // The name is rewritten in place: no allocation per pass for it.
    char number[24];
    std::snprintf(number, sizeof number, "%06lld.png", pass_);
    // Neither the number nor ".png" holds a hyphen, so the last one is the one after "pass",
    // whatever the folder is called.
    frame_path_.replace(frame_path_.rfind('-') + 1, std::string::npos, number);
    std::FILE* file = std::fopen(frame_path_.c_str(), "wb");
    if (!file) return Failed(frame_path_, std::strerror(errno), error);
    Error reason;
    bool ok = WritePng(file, kExportWidth, kExportHeight, false, rgb, &reason);
    // Buffered data may fail only at the close; an earlier reason is kept.
    if (std::fclose(file) != 0 && ok) ok = Fail(&reason, "%s", std::strerror(errno));
    if (!ok) return Failed(frame_path_, reason.text, error);
  }
  // The video has already set its message, so this calls Abandon directly: Failed would write over
  // it.
  if (video_on_ && !video_.Frame(rgb, kExportWidth, kExportHeight, error)) {
    video_on_ = false;
    Abandon();
    return false;
  }
  ShowProgress(false);
  return true;
}

void RunExporter::ShowProgress(bool done) {
  if (!progress_ || settings_.passes <= 0) return;
  // Capped for runs longer than planned: pass 90 of 60 shows 100 %.
  const int percent = static_cast<int>(std::min(pass_, settings_.passes) * 100 / settings_.passes);
  if (percent != shown_percent_) {
    std::fprintf(stderr, "\rkorvozap: exporting pass %lld of %lld (%d %%)", pass_, settings_.passes, percent);
    shown_percent_ = percent;
  }
  if (done) EndProgressLine();
  std::fflush(stderr);
}

// A shown_percent_ of -1 means that no progress line is open, so nothing is printed for it.
void RunExporter::EndProgressLine() {
  if (shown_percent_ >= 0) std::fputc('\n', stderr);
  shown_percent_ = -1;
}

bool RunExporter::Finish(Error* error) {
  if (!open_) return true;
  ShowProgress(true);
  open_ = false;
  if (sound_ && !wav_.Finish()) {
    return Failed(wav_.path(), wav_.Reason(), error);
  }
  if (video_on_) {
    video_on_ = false;
    if (!video_.Finish(wav_.path(), error)) {
      Abandon();
      return false;
    }
  }
  return true;
}

// The WAV file is closed before the video removes its temporary folder. Repeated calls do no harm,
// and PNG files already written stay.
void RunExporter::Abandon() {
  EndProgressLine();
  open_ = false;
  wav_.Close();
  video_.Abandon();
  video_on_ = false;
}
