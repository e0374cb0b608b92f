// Closed organic shapes with shared vertices and smooth normals, for models
// that are animated vertex by vertex and cast shadow volumes (whose silhouette
// search matches edges by vertex index, so a part must not be split at seams).
#pragma once
#include <utility>
#include <vector>
#include "common.h"

namespace content {

struct Range {
    uint32_t first, end;
};

// A tapered tube from a to b with rounded ends: `sides` x `rings` vertices + 2 tips.
Range Limb(MeshBuilder& mb, Vec3 a, Vec3 b, double r0, double r1, int sides, int rings, uint32_t material,
           double uvScale);
// An ellipsoid: `slices` x (`stacks` - 1) vertices + 2 poles.
Range Blob(MeshBuilder& mb, Vec3 centre, Vec3 radii, int slices, int stacks, uint32_t material, double uvScale);
// A flat plate of the given thickness whose outline lies in the plane spanned by
// `s` and `t` at `origin` (outline given as (s, t) pairs, star-shaped around its mean).
Range Slab(MeshBuilder& mb, Vec3 origin, Vec3 s, Vec3 t, const std::vector<std::pair<double, double>>& outline,
           double thickness, uint32_t material, double uvScale);
// A closed cylinder from a to b (flat caps with their own vertices), for hard-surface models.
Range Rod(MeshBuilder& mb, Vec3 a, Vec3 b, double r, int sides, uint32_t material, double uvScale);

}   // namespace content
