// What every .x fuzz entry asks of a file that loaded: it is self-consistent.
#pragma once
#include "platform/gfx/xfile.h"

inline void CheckLoadedMesh(const XMeshData& x) {
    // Every index names a vertex, every face a material, and adjacency covers the faces.
    const Mesh& m = *x.mesh;
    if (m.indices.size() != size_t(m.GetNumFaces()) * 3) __builtin_trap();
    for (uint16_t i : m.indices)
        if (i >= m.vertices.size()) __builtin_trap();
    for (uint32_t a : m.attributes)
        if (a >= x.materials.size()) __builtin_trap();
    if (x.adjacency.size() != m.indices.size()) __builtin_trap();
}
