// TraslaN: a horizontal move of records 0..n. dst's y, normals and texture
// coordinates keep what they held; only x and z are written.
#include "kernels/common/kernel.h"

TARNIX_KERNEL_EXPORT void TraslaN(const Vertex* src, Vertex* dst, const float* offset, int32_t n) {
    const double ox = offset[0], oz = offset[2];
    for (int64_t i = 0; i <= n; ++i) {
        const double x = src[i].x, z = src[i].z;
        dst[i].x = kernel::Store(x + ox);
        dst[i].z = kernel::Store(z + oz);
    }
}
