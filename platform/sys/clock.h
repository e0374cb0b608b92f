// The game clock: a monotonic millisecond count read as a 32-bit value.
#pragma once
#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    virtual int32_t NowMs() = 0;
    // Called on every pass of a busy wait. The real clock just spins; a virtual
    // clock moves itself forward so waits end without real time passing.
    virtual void Spin() {}
    // The game stops while its window is away: time from Pause to Resume does not
    // count, so the frame after it follows the one before as if no time had passed.
    // Clocks that only move when told (virtual, recorded) have nothing to leave out.
    virtual void Pause() {}
    virtual void Resume() {}
};

// steady_clock since construction.
class SystemClock : public Clock {
public:
    SystemClock();
    int32_t NowMs() override;

private:
    int64_t startNs_;
};

// Time only moves when told to. With autoAdvanceMs > 0 every Spin() advances it by
// that much, which is how the scripted runner gets exactly 20 ms per frame.
class ManualClock : public Clock {
public:
    explicit ManualClock(int32_t startMs = 0, int32_t autoAdvanceMs = 1)
        : now_(startMs), autoAdvance_(autoAdvanceMs) {}
    int32_t NowMs() override {
        ++reads;
        return now_;
    }
    void Spin() override {
        ++spins;
        now_ += autoAdvance_;
    }
    void Advance(int32_t ms) { now_ += ms; }
    void Set(int32_t ms) { now_ = ms; }
    int64_t reads = 0, spins = 0;

private:
    int32_t now_;
    int32_t autoAdvance_;
};

// Another clock with its paused stretches cut out: while paused it reads the time the
// pause began, and afterwards it runs on from there.
class PausingClock : public Clock {
public:
    explicit PausingClock(Clock& inner) : inner_(inner) {}
    int32_t NowMs() override;
    void Spin() override { inner_.Spin(); }
    void Pause() override;
    void Resume() override;
    bool Paused() const { return paused_; }

private:
    Clock& inner_;
    uint32_t awayMs_ = 0;     // the paused time so far, wrapping like the clock itself
    uint32_t pausedAt_ = 0;   // the inner reading when the pause began
    bool paused_ = false;
};

// now - since as the wrapping 32-bit clock means it: computed in unsigned arithmetic,
// where a reading far from `since` (a clock that wrapped, a replayed script's
// reading) wraps instead of overflowing.
inline int32_t ElapsedMs(int32_t now, int32_t since) {
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(since));
}

// Busy-waits until now - since >= ms, as the frame pacing and the end screen do.
inline void SpinUntilElapsed(Clock& clock, int32_t since, int32_t ms) {
    while (ElapsedMs(clock.NowMs(), since) < ms) clock.Spin();
}
