// The board's log: one line on standard error per event, "korvozap-board: ...".
#pragma once

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
