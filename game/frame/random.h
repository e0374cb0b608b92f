// The game's one uniform random source in [0, 1), seedable for replays.
#pragma once
#include <cstdint>

class Random {
public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed) { state_ = seed ? seed : 0x9E3779B97F4A7C15ull; }
    // The whole generator, for saves: SetState(State()) continues the same sequence.
    uint64_t State() const { return state_; }
    void SetState(uint64_t state) { state_ = state; }
    // splitmix64: small, fast, and the same sequence on every platform.
    double Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    uint64_t state_ = 0;
};
