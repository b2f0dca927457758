// libFuzzer target: the command line. The bytes are split at NUL bytes into
// arguments; whatever they are, the parser runs, asks for help or the
// version, or gives a one-line reason, and what it accepts is in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/options.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"korvozap"};
  std::string current;
  for (size_t i = 0; i < size && args.size() < 32; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty() || size == 0) args.push_back(current);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  Options options;
  Error error;
  switch (ParseOptions(static_cast<int>(args.size()), argv.data(), &options, &error)) {
    case ParseResult::kError:
      Check(error.text[0] != '\0');
      Check(std::strchr(error.text, '\n') == nullptr);
      break;
    case ParseResult::kRun:
      Check(options.frames == -1 || options.frames >= 1);
      Check(options.scale >= 0 && options.scale <= kMaxScale);
      for (const ScreenshotRequest& s : options.screenshots) Check(s.pass >= 1 && !s.path.empty());
      Check(!options.timedemo || !options.input.empty());
      // An export replays a script, headless.
      if (!options.export_audio.empty() || !options.export_frames.empty() || !options.export_video.empty()) {
        Check(!options.input.empty() && options.headless);
      }
      break;
    case ParseResult::kHelp:
    case ParseResult::kVersion: break;
  }
  return 0;
}
