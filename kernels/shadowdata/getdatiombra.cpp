// GetDatiOmbra: gathers the three corner positions of every triangle into three
// flat arrays of x, y, z floats. Here the count is a true count, not a last index.
#include <cstring>
#include "kernels/common/kernel.h"

TARNIX_KERNEL_EXPORT void GetDatiOmbra(const Vertex* vertices, int32_t triangleCount, float* corner0,
                                       float* corner1, float* corner2, const int32_t* index0,
                                       const int32_t* index1, const int32_t* index2) {
    for (int64_t j = 0; j < triangleCount; ++j) {
        // memcpy keeps the twelve bytes as they are, NaN payloads included.
        std::memcpy(corner0 + 3 * j, &vertices[index0[j]].x, 3 * sizeof(float));
        std::memcpy(corner1 + 3 * j, &vertices[index1[j]].x, 3 * sizeof(float));
        std::memcpy(corner2 + 3 * j, &vertices[index2[j]].x, 3 * sizeof(float));
    }
}
