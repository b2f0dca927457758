// A build without libcurl (the browser's, the cross builds'): no board client.
#include <cstdio>

#include "shell/board_client.h"

std::string BoardTokensPath() { return ""; }

int SubmitRun(const std::string&, const Settings&) {
  std::fprintf(stderr, "korvozap: this build cannot send runs to a board (--submit)\n");
  return 2;
}
