// --timedemo: the cost of a pass, measured on the game's own run of an input
// script played as fast as it can be.
#pragma once

// Marks the start of the first pass (after start-up).
void TimedemoStart();
// Called after every present; notes the moment of the first one.
void TimedemoPresented();
// Writes the figures on stderr: passes, seconds, passes per second, CPU
// microseconds per pass (whole process and the game's own thread), and when
// the first pass was presented.
void TimedemoReport(long long passes);
