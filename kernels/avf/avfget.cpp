// AVFGet: copies keyframe f = clipStart + frameOffset and keyframe f + 1 of a
// store of (n + 1)-record frames into two caller arrays, bit for bit.
#include <cstring>
#include "kernels/common/kernel.h"

TARNIX_KERNEL_EXPORT void AVFGet(int32_t clipStart, int32_t frameOffset, int32_t n, const Vertex* store,
                                 Vertex* current, Vertex* next) {
    if (n < 0) return;
    // The frame number is 32-bit and wraps like the caller's arithmetic; the
    // record offset is formed wider so a large frame cannot overflow into UB.
    const int32_t f = int32_t(uint32_t(clipStart) + uint32_t(frameOffset));
    const int64_t length = int64_t(n) + 1;
    const int64_t first = int64_t(f) * length;
    const size_t bytes = size_t(length) * sizeof(Vertex);
    std::memcpy(current, store + first, bytes);
    std::memcpy(next, store + first + length, bytes);
}
