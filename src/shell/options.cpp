#include "shell/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>

namespace {

enum OptionId {
  kOptHeadless = 256,
  kOptInput,
  kOptRecord,
  kOptFrames,
  kOptTrace,
  kOptScreenshot,
  kOptData,
  kOptHelp,
};

const option kLongOptions[] = {
    {"headless", no_argument, nullptr, kOptHeadless},
    {"input", required_argument, nullptr, kOptInput},
    {"record", required_argument, nullptr, kOptRecord},
    {"frames", required_argument, nullptr, kOptFrames},
    {"trace", required_argument, nullptr, kOptTrace},
    {"screenshot", required_argument, nullptr, kOptScreenshot},
    {"data", required_argument, nullptr, kOptData},
    {"help", no_argument, nullptr, kOptHelp},
    {nullptr, 0, nullptr, 0},
};

bool ParseCount(const char* text, long long* value) {
  if (!text || !*text || *text == '-' || *text == '+') return false;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < 1) return false;
  *value = v;
  return true;
}

}  // namespace

std::string Usage(const char* program) {
  std::string p = program ? program : "korvozap";
  return "Usage: " + p +
         " [OPTION]...\n"
         "Korvo Zap, a fixed-screen arcade shoot-'em-up.\n"
         "\n"
         "  --headless           no window and no sound device; passes run as fast as they can\n"
         "  --input FILE         take the buttons from an input script instead of the keyboard\n"
         "  --record FILE        write the buttons of every pass to FILE (replay with --input)\n"
         "  --frames N           end cleanly after the N-th presented pass\n"
         "  --trace FILE         write one JSON line describing the game after each pass\n"
         "  --screenshot N:FILE  write the screen of pass N to FILE as a BMP (repeatable)\n"
         "  --data DIR           the folder that holds gfx/ and sfx/\n"
         "  --help               show this help and exit\n"
         "\n"
         "Controls: arrow keys move the cursor and the ship, Return is START (choose, pause),\n"
         "Escape or Backspace is SELECT (back to the title), Space, Left Ctrl or X fires.\n"
         "\n"
         "Input scripts have one 'COUNT BUTTONS' line per run of passes; BUTTONS is '-' or\n"
         "names joined by '+' from UP LEFT DOWN RIGHT START SELECT X; '#' starts a comment.\n";
}

ParseResult ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  optind = 0;  // full re-initialisation, so the parser can run more than once
  opterr = 0;
  while (true) {
    int index = 0;
    int c = getopt_long(argc, argv, ":", kLongOptions, &index);
    if (c == -1) break;
    switch (c) {
      case kOptHeadless: options->headless = true; break;
      case kOptInput: options->input = optarg; break;
      case kOptRecord: options->record = optarg; break;
      case kOptTrace: options->trace = optarg; break;
      case kOptData: options->data = optarg; break;
      case kOptHelp: return ParseResult::kHelp;
      case kOptFrames:
        if (!ParseCount(optarg, &options->frames)) {
          *error = std::string("--frames needs a whole number of at least 1, not '") + optarg + "'";
          return ParseResult::kError;
        }
        break;
      case kOptScreenshot: {
        std::string arg = optarg;
        size_t colon = arg.find(':');
        long long pass = 0;
        if (colon == std::string::npos || colon + 1 >= arg.size() ||
            !ParseCount(arg.substr(0, colon).c_str(), &pass)) {
          *error = "--screenshot needs N:FILE with N at least 1, not '" + arg + "'";
          return ParseResult::kError;
        }
        options->screenshots.push_back(ScreenshotRequest{pass, arg.substr(colon + 1)});
        break;
      }
      case ':':
        *error = std::string("option '") + argv[optind - 1] + "' needs an argument";
        return ParseResult::kError;
      default:
        *error = std::string("unknown option '") + argv[optind - 1] + "'";
        return ParseResult::kError;
    }
  }
  if (optind < argc) {
    *error = std::string("unexpected argument '") + argv[optind] + "'";
    return ParseResult::kError;
  }
  return ParseResult::kRun;
}
