// All sleeps and clock readings go through here, so tests can run long fixed waits on a scaled
// clock: with a scale of 0.01 a Sleep(1000) takes 10 ms and the clock runs 100 times as fast.
#pragma once

#include <cstdint>

namespace platform {

void Sleep(int64_t ms);
// Milliseconds since an arbitrary start, on the scaled clock (like a tick count).
int64_t TickCount();
// Milliseconds since an arbitrary start on the real clock, whatever the scale: for the bounds of
// waits that pass in real time (a port's read bound).
int64_t RealTickCount();
// 1.0 is real time. Only tests change it.
void SetTimeScale(double scale);
double TimeScale();

// A request to end the program (a termination signal). Set from a signal handler, so it is a
// lock-free atomic and nothing else; the waits for a display's reply end once it is set.
void RequestEnd();
bool EndRequested();
// Only tests take a request back, before the next program run in the same process.
void ClearEndRequest();
// Sleep(ms) that ends early once an end is requested; false then.
bool SleepUnlessEnding(int64_t ms);

}  // namespace platform
