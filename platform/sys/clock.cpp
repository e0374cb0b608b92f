/*
 * Reads steady time as a wrapping 32-bit millisecond count, and cuts pauses out of another clock
 * by subtracting their summed length.
 */
#include "platform/sys/clock.h"
#include <chrono>

static int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SystemClock::SystemClock() : startNs_(SteadyNs()) {}

int32_t SystemClock::NowMs() {
    // Wraps after 24 days like the original Long clock; differences stay right.
    return static_cast<int32_t>(static_cast<uint32_t>((SteadyNs() - startNs_) / 1000000));
}

int32_t PausingClock::NowMs() {
    const uint32_t inner = paused_ ? pausedAt_ : static_cast<uint32_t>(inner_.NowMs());
    // Paused at 1000 and resumed at 5000, awayMs_ is 4000, so an inner reading of 5020 gives 1020.
    return static_cast<int32_t>(inner - awayMs_);
}

void PausingClock::Pause() {
    if (paused_) return;
    pausedAt_ = static_cast<uint32_t>(inner_.NowMs());
    paused_ = true;
}

void PausingClock::Resume() {
    if (!paused_) return;
    awayMs_ += static_cast<uint32_t>(inner_.NowMs()) - pausedAt_;
    paused_ = false;
}
