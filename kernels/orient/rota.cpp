// RotA: tilts two arrays about the X axis, turns them about the Y axis and moves
// them by one offset. Positions only; each source may be its own destination.
#include "kernels/common/kernel.h"

namespace {

struct Pose {
    kernel::Turn yaw, pitch;
    double tx, ty, tz;
};

inline void Place(const Vertex& from, Vertex& to, const Pose& p) {
    const double x = from.x, y = from.y, z = from.z;
    // Each step's result is a float before the next step uses it.
    const float y1 = kernel::Store(p.pitch.c * y + p.pitch.s * z);
    const float z1 = kernel::Store(p.pitch.c * z - p.pitch.s * y);
    const float x2 = kernel::Store(p.yaw.c * x - p.yaw.s * double(z1));
    const float z2 = kernel::Store(p.yaw.c * double(z1) + p.yaw.s * x);
    to.x = kernel::Store(double(x2) + p.tx);
    to.y = kernel::Store(double(y1) + p.ty);
    to.z = kernel::Store(double(z2) + p.tz);
}

}   // namespace

TARNIX_KERNEL_EXPORT void RotA(Vertex* srcA, Vertex* srcB, Vertex* dstA, Vertex* dstB, float yawAngle,
                               float pitchAngle, float tx, float ty, float tz, int32_t n) {
    const Pose p{kernel::TurnOf(yawAngle), kernel::TurnOf(pitchAngle), tx, ty, tz};
    if (srcA == dstA && srcB == dstB) {
        // The game's call, each pose turned in place: two pointers instead of
        // four spares the compiler an overlap question it would answer by
        // falling back to its slowest loop.
        for (int64_t i = 0; i <= n; ++i) {
            Place(srcA[i], srcA[i], p);
            Place(srcB[i], srcB[i], p);
        }
        return;
    }
    for (int64_t i = 0; i <= n; ++i) {
        Place(srcA[i], dstA[i], p);
        Place(srcB[i], dstB[i], p);
    }
}
