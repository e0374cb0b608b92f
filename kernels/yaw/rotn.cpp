// RotN: turns records 0..n about the vertical axis and moves them.
// src keeps the turned, unmoved positions and turned normals; dst receives only
// the moved positions. The game passes the same array as both.
#include "kernels/common/kernel.h"

TARNIX_KERNEL_EXPORT void RotN(Vertex* src, Vertex* dst, const float* offset, float offsetY,
                               float angle, int32_t n)
{
    const kernel::Turn t = kernel::TurnOf(angle);
    // offset[1] is never read: the vertical move is offsetY alone.
    const double ox = offset[0], oz = offset[2], oy = offsetY;
    for (int64_t i = 0; i <= n; ++i) {
        // Read everything the record gives before the first store: src and dst may be one array.
        const double x = src[i].x, z = src[i].z, nx = src[i].nx, nz = src[i].nz;
        const double y = src[i].y;
        const float turnedX = kernel::Store(t.c * x - t.s * z);
        const float turnedZ = kernel::Store(t.c * z + t.s * x);
        src[i].x = turnedX;
        src[i].z = turnedZ;
        src[i].nx = kernel::Store(t.c * nx - t.s * nz);
        src[i].nz = kernel::Store(t.c * nz + t.s * nx);
        // The move starts from the turned position as stored, rounded to float.
        dst[i].x = kernel::Store(double(turnedX) + ox);
        dst[i].y = kernel::Store(y + oy);
        dst[i].z = kernel::Store(double(turnedZ) + oz);
    }
}
