// Korvo Zap: the command line, then the game.
#include <cstdio>
#include <string>

#include "shell/options.h"
#include "shell/startup.h"

// Help and version go to standard output with status 0, a refused command line to standard error
// with status 2. Past the switch, the exit status is what RunGame returns.
int main(int argc, char** argv) {
  Options options;
  Error error;
  switch (ParseOptions(argc, argv, &options, &error)) {
    case ParseResult::kHelp: std::fputs(Usage(argv[0]).c_str(), stdout); return 0;
    case ParseResult::kVersion: std::fputs(VersionText().c_str(), stdout); return 0;
    case ParseResult::kError: std::fprintf(stderr, "korvozap: %s\n%s", error.text, HelpHint(argv[0]).c_str()); return 2;
    case ParseResult::kRun: break;
  }
  return RunGame(options);
}
