// A build without the exporter (the browser's): the export options are
// refused with a reason, and nothing else changes.
#include "harness/export_run.h"

int ExportRunInit(const HarnessOptions& options, long long, long long*, Error* error) {
  if (!Exporting(options)) return 0;
  Fail(error, "this build cannot export runs (--export-audio, --export-frames, --export-video)");
  return 2;
}

bool ExportRunStart() { return true; }
bool ExportRunPresent() { return true; }
bool ExportRunClose(bool) { return true; }
bool ExportRunFinishing() { return false; }
