// All sleeps and clock readings go through here, so tests can run long fixed waits on a scaled
// clock: with a scale of 0.01 a Sleep(1000) takes 10 ms and the clock runs 100 times as fast.
#pragma once

#include <cstdint>

namespace platform {

void Sleep(int64_t ms);
// Milliseconds since an arbitrary start, on the scaled clock (like a tick count).
int64_t TickCount();
// 1.0 is real time. Only tests change it.
void SetTimeScale(double scale);
double TimeScale();

}  // namespace platform
