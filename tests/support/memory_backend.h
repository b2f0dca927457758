// A machine held in memory, for the tests of the rules: nothing is shown, no
// sound is played, and the game's 21 files are made on the spot, so that the
// rules can be tested without SDL and without the asset files.
//
// Each picture of the asset list comes at the size the generator makes it
// (state/sheets.h), every pixel a value of its own (see SheetPixel), none of
// them the key; the sounds and the music have no mixer behind them, so that
// the game only notes its requests (the trace's audio). The buttons are those
// set with SetMemoryButtons; presenting counts the presents.
#pragma once

#include <cstdint>

#include "draw/backend.h"

const Backend& MemoryBackend();

// The value of the pixel at (x, y) of every picture the memory machine makes:
// different for every place of a sheet, never 0 (black), 0xFFFF (white) or
// the screen's magenta.
uint16_t SheetPixel(int x, int y);

// The buttons the machine reports from now on.
void SetMemoryButtons(uint32_t mask);
// The presents so far.
long long MemoryPresents();

// Uses the memory machine and loads the game's files from it into the game
// record, once per test program. False with the reason if that fails.
bool LoadMemoryAssets();
