#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {
std::atomic<double> g_scale{1.0};
const auto g_start = std::chrono::steady_clock::now();
}  // namespace

void Sleep(int64_t ms) {
    if (ms <= 0) return;
    auto real = std::chrono::duration<double, std::milli>(double(ms) * g_scale.load());
    std::this_thread::sleep_for(real);
}

int64_t TickCount() {
    auto real = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_start);
    double s = g_scale.load();
    return int64_t(real.count() / (s > 0 ? s : 1.0));
}

void SetTimeScale(double scale) { g_scale.store(scale > 0 ? scale : 1.0); }

double TimeScale() { return g_scale.load(); }

}  // namespace platform
