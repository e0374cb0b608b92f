#include "platform/sys/clock.h"
#include <chrono>

static int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

SystemClock::SystemClock() : startNs_(SteadyNs()) {}

int32_t SystemClock::NowMs() {
    // Wraps after 24 days like the original Long clock; differences stay right.
    return static_cast<int32_t>(static_cast<uint32_t>((SteadyNs() - startNs_) / 1000000));
}
