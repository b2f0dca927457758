/*
 * Carries a replayed run to one exporter, g_exporter, which the steps below share. ExportRunInit
 * opens it, ExportRunStart gives it the sound files, ExportRunPresent passes on each pass's mixer
 * requests and screen, and ExportRunClose completes the files. While the exporter is not open,
 * ExportRunStart and ExportRunPresent succeed without doing anything.
 */
#include "harness/export_run.h"

#include <csignal>
#include <cstdio>

#include "draw/audio.h"
#include "draw/input.h"
#include "draw/picture.h"
#include "export/exporter.h"
#include "state/assets.h"

namespace {

RunExporter g_exporter;
uint8_t g_screen[kExportWidth * kExportHeight * 3];
// Of a type that a signal handler may read while the main program writes it.
volatile std::sig_atomic_t g_finishing = 0;

bool ExportFailed(const Error& error) {
  std::fprintf(stderr, "korvozap: %s\n", error.text);
  return false;
}

}  // namespace

int ExportRunInit(const HarnessOptions& options, long long script_passes, long long* frames, Error* error) {
  if (!Exporting(options)) return 0;
  // A negative count means that --frames was not given; an explicit 0 is kept and refused below.
  if (*frames < 0) *frames = script_passes;
  if (*frames <= 0) {
    Fail(error, "%s: no passes to export; give their number with --frames N", options.input.c_str());
    return 2;
  }
  ExportSettings settings;
  settings.audio = options.export_audio;
  settings.frames = options.export_frames;
  settings.video = options.export_video;
  settings.passes = *frames;
  return g_exporter.Open(settings, error) ? 0 : 1;
}

bool ExportRunStart() {
  if (!g_exporter.IsOpen() || !g_exporter.WantsSound()) return true;
  // The sound files, effects and music, in load order, with the names the
  // mixer requests carry: the exporter's mixer reads them itself.
  Error error;
  for (const AssetInfo& row : kAssetList) {
    if (row.kind == AssetKind::Picture) continue;
    if (!g_exporter.AddSound(row.handle, row.path, row.kind == AssetKind::Music, &error)) return ExportFailed(error);
  }
  return true;
}

bool ExportRunPresent() {
  if (!g_exporter.IsOpen()) return true;
  for (int i = 0; i < AudioLogCount(); ++i) g_exporter.Request(AudioLogEntry(i).name, AudioLogEntry(i).loops);
  // Without picture outputs the conversion is skipped, and Pass gets the buffer as it stands.
  if (g_exporter.WantsPictures()) ScreenToRgb(g_screen);
  Error error;
  return g_exporter.Pass(g_screen, &error) || ExportFailed(error);
}

bool ExportRunClose(bool stopped) {
  if (g_exporter.IsOpen() && stopped) {
    // Set before Finish, which may take long enough for the stop's watchdog to matter; nothing
    // here sets it back.
    g_finishing = 1;
    g_exporter.EndProgress();
    std::fprintf(stderr,
                 "korvozap: stopped after pass %lld; finishing the export with the passes played (Ctrl+C again "
                 "ends at once)\n",
                 PresentCount());
    std::fflush(stderr);
  }
  Error error;
  if (g_exporter.Finish(&error)) return true;
  std::fprintf(stderr, "korvozap: %s\n", error.text);
  return false;
}

bool ExportRunFinishing() { return g_finishing != 0; }
