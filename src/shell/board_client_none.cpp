// A build without libcurl (the browser's, the cross builds'): no board client.
#include <cstdio>

#include "shell/board_client.h"

// Looks at none of its arguments: the refusal goes to stderr and the nonzero result tells the
// caller that nothing was sent.
int SubmitRun(const Options&, const Settings&) {
  std::fprintf(stderr, "korvozap: this build cannot send runs to a board (--submit)\n");
  return 2;
}

void StartBoardClient(const Options&, const Settings&) {}
// False here keeps ShowHallOfFame from asking for the world's page or turning to it.
bool BoardClientRunning() { return false; }
bool CurrentWorld(WorldPage*) { return false; }
void AskForWorld() {}
std::string WorldAge(const WorldPage&) { return ""; }
// FindMark falls back to the kept index's mark when this returns false.
bool LiveBoardMark(const std::string&, long long, BoardMark*) { return false; }

int PrintWorld(const Options&, const Settings&) {
  std::fprintf(stderr, "korvozap: this build cannot read a board (--world)\n");
  return 2;
}

int ResolveWorldWatch(Options*, const Settings&) {
  std::fprintf(stderr, "korvozap: this build cannot read a board (--watch-world)\n");
  return 2;
}
