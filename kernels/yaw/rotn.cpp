// RotN: turns records 0..n about the vertical axis and moves them.
// src keeps the turned, unmoved positions and turned normals; dst receives only
// the moved positions. The game passes the same array as both.
#include "kernels/common/kernel.h"

namespace {

struct Move {
    kernel::Turn t;
    double ox, oy, oz;
};

// One record; read whole before the first store, since src and dst may be one array.
inline void TurnAndMove(const Vertex& in, Vertex& turned, Vertex& moved, const Move& m) {
    const double x = in.x, y = in.y, z = in.z, nx = in.nx, nz = in.nz;
    const float turnedX = kernel::Store(m.t.c * x - m.t.s * z);
    const float turnedZ = kernel::Store(m.t.c * z + m.t.s * x);
    const float turnedNx = kernel::Store(m.t.c * nx - m.t.s * nz);
    const float turnedNz = kernel::Store(m.t.c * nz + m.t.s * nx);
    turned.x = turnedX;
    turned.z = turnedZ;
    turned.nx = turnedNx;
    turned.nz = turnedNz;
    // The move starts from the turned position as stored, rounded to float.
    moved.x = kernel::Store(double(turnedX) + m.ox);
    moved.y = kernel::Store(y + m.oy);
    moved.z = kernel::Store(double(turnedZ) + m.oz);
}

}   // namespace

TARNIX_KERNEL_EXPORT void RotN(Vertex* src, Vertex* dst, const float* offset, float offsetY, float angle,
                               int32_t n) {
    // offset[1] is never read: the vertical move is offsetY alone.
    const Move m{kernel::TurnOf(angle), offset[0], offsetY, offset[2]};
    if (src == dst) {
        // The game's call. One pointer lets the compiler see there is no
        // overlap to guard against and keep the loop tight.
        for (int64_t i = 0; i <= n; ++i) TurnAndMove(src[i], src[i], src[i], m);
        return;
    }
    for (int64_t i = 0; i <= n; ++i) TurnAndMove(src[i], src[i], dst[i], m);
}
