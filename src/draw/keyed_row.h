// The two ways of copying one row of a keyed copy (draw/blit.cpp): the key's
// pixels leave the screen as it was, every other pixel of the sheet is
// copied. Both give the same pixels; which one is faster depends on the
// processor, and the copies use the one chosen for the machine built for
// (rows of 16 pixels or fewer always by select: too few pixels for runs to
// pay).
#pragma once

#include <cstdint>

#include "draw/row_versions.h"

// One select per pixel, with no branch: a processor with a vector unit
// (x86-64, 64-bit ARM) does many pixels at a time.
void KeyedRowBySelect(const uint16_t* from, const uint8_t* clear, uint16_t* to, int w);
// The key's runs skipped and each run of the sheet's own pixels copied whole,
// the key flags read a machine word at a time: on a processor without a
// vector unit (the handheld's ARMv5) several times cheaper than a select per
// pixel, as a sheet's pixels and its key come in runs.
void KeyedRowByRuns(const uint16_t* from, const uint8_t* clear, uint16_t* to, int w);

constexpr bool kKeyedRowsByRuns = !kVectorUnit;
