// The operator's commands (korvozap-board admin ...): list and show players
// and runs, hide a run, forget or rename a player, give a player a new
// token, verify runs again, back the database up and restore it. Each works
// on the database of a running board: nothing needs it stopped.
#pragma once

// argv holds what follows "admin"; returns the exit status (0: done; 1: the
// database failed or the thing named does not exist; 2: bad command line).
int RunAdmin(int argc, char** argv);
