// The record and helpers shared by the kernel libraries. The libraries are
// delivered on their own, so they declare their own 32-byte record instead of
// borrowing the game's; the layout is what the game hands over.
#pragma once
#include <cmath>
#include <cstdint>

#define TARNIX_KERNEL_EXPORT extern "C" __attribute__((visibility("default")))

struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    float tu, tv;
};
static_assert(sizeof(Vertex) == 32, "a kernel record is eight floats, 32 bytes");

namespace kernel {

// Degrees to radians with 3.14/180 as a 32-bit float, not pi/180: the game's
// turns are built on this factor and a point turned by 90 degrees must land at
// (0.0008, 0, 1), not at (0, 0, 1).
inline constexpr float kDegreeFactor = 0.017444445f;

// Sine and cosine of one angle, each rounded to float once, then widened again
// because every product that uses them is formed in double.
struct Turn {
    double c, s;
};

// GCC 12 at -O2 drops the float rounding of a sine or cosine that it merges
// into one sincos call and widens straight back to double; the volatile store
// keeps the rounding in. Once per call, so it costs nothing.
inline double RoundedToFloat(double v) {
    volatile float f = float(v);
    return f;
}

inline Turn TurnOf(float degrees) {
    const double r = double(degrees) * double(kDegreeFactor);
    return {RoundedToFloat(std::cos(r)), RoundedToFloat(std::sin(r))};
}

// Rounds a double result to the float it is stored as.
inline float Store(double v) { return float(v); }

}   // namespace kernel
