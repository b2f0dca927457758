// What the site's pages (board/site.h) read from the store beyond the
// board's own answers: a run's date and its games' places, a player's best,
// rank and games. Constant SQL that both databases take, through
// Store::Query, every value bound.
#pragma once

#include "board/site.h"
#include "board/store.h"
#include "state/error.h"

// found is false for an unknown run.
bool ReadRunView(Store* store, long long id, RunView* view, bool* found, Error* error);
// The player of that name, in any case; found is false for none.
bool ReadPlayerView(Store* store, const std::string& name, PlayerView* view, bool* found, Error* error);
