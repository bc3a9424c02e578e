/*
 * Sleeps and tick readings are scaled by one shared factor held in an atomic, so every thread sees
 * the same scale. An end-request flag, also atomic, lets a signal handler cut waits short, and
 * SleepUnlessEnding checks it at least every 10 ms of real time.
 */
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {
// Real milliseconds per scaled millisecond; SetTimeScale never stores zero or a negative.
std::atomic<double> g_scale{1.0};
// Set at static initialisation; TickCount and RealTickCount both measure from it.
const auto g_start = std::chrono::steady_clock::now();
std::atomic<bool> g_endRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
// The longest a wait goes (in real time) without looking for an end request.
constexpr auto kEndCheck = std::chrono::milliseconds(10);
}  // namespace

void Sleep(int64_t ms) {
    if (ms <= 0) return;
    // At scale 0.01, Sleep(1000) sleeps 10 ms of real time.
    auto real = std::chrono::duration<double, std::milli>(double(ms) * g_scale.load());
    std::this_thread::sleep_for(real);
}

int64_t TickCount() {
    auto real =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_start);
    double s = g_scale.load();
    // Real time divided by the scale: at 0.01, 5 real ms read as 500.
    return int64_t(real.count() / (s > 0 ? s : 1.0));
}

int64_t RealTickCount() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 g_start)
        .count();
}

void SetTimeScale(double scale) {
    g_scale.store(scale > 0 ? scale : 1.0);
}

double TimeScale() {
    return g_scale.load();
}

void RequestEnd() {
    g_endRequested.store(true);
}

bool EndRequested() {
    return g_endRequested.load();
}

void ClearEndRequest() {
    g_endRequested.store(false);
}

bool SleepUnlessEnding(int64_t ms) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, from the scale at call time; a negative ms counts as 0, so the
    // call returns true at once unless an end is already requested.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double, std::milli>(
                                            double(std::max<int64_t>(ms, 0)) * g_scale.load()));
    for (;;) {
        if (EndRequested()) return false;
        const auto now = Clock::now();
        if (now >= end) return true;
        // Sleeps in slices of at most 10 ms, so an end request is seen within about that long.
        std::this_thread::sleep_for(std::min<Clock::duration>(end - now, kEndCheck));
    }
}

}  // namespace platform
