// Building blocks of architecture: grid patches, walls with openings, floors,
// boxes, beams and stairs. All faces are built to face a given side.
#pragma once
#include <functional>
#include <utility>
#include <vector>
#include "common.h"

namespace content {

using UvFn = std::function<std::pair<double, double>(Vec3)>;
// Offset along the patch's facing direction at patch coordinates (s, t) in [0, 1].
using DispFn = std::function<double(double s, double t, Vec3 p)>;

// Planar texture mapping by the dominant axis of `normal`, `scale` units per repeat.
UvFn PlanarUv(Vec3 normal, double scale);

// A grid over origin + U*s + V*t, faces turned towards `facing`. Cells are at most
// `cell` units so vertex lighting from the torches stays smooth.
void Patch(MeshBuilder& mb, Vec3 origin, Vec3 U, Vec3 V, Vec3 facing, uint32_t material, const UvFn& uv,
           const DispFn& disp = nullptr, double cell = 150);

struct Opening {
    double t0, t1;   // along the wall, from its first end
    double y0, y1;   // sill and top heights
};

enum class WallStyle { Hewn, Rock };

// A vertical wall from (x0, z0) to (x1, z1) between floorY and ceilY, seen from
// the side `inward` points to. Openings leave holes; rock walls bulge. `uvOverride`
// replaces the planar mapping (a wall with its own baked picture); `relief`, when
// given, replaces the rock bulges (offsets along `inward`) on a grid of `reliefCell`.
void Wall(MeshBuilder& mb, double x0, double z0, double x1, double z1, double floorY, double ceilY, Vec3 inward,
          const std::vector<Opening>& openings, uint32_t material, WallStyle style, double uvScale,
          uint32_t seed = 1, const UvFn& uvOverride = nullptr, const DispFn& relief = nullptr,
          double reliefCell = 100);

// Axis-aligned box; `faces` is a mask of the sides to build: bit 0 -x, 1 +x, 2 -y,
// 3 +y, 4 -z, 5 +z. Faces look outwards.
void Box(MeshBuilder& mb, Vec3 lo, Vec3 hi, uint32_t material, double uvScale, unsigned faces = 63,
         double cell = 150);

// A square beam from a to b (a box turned along the segment), closed.
void Beam(MeshBuilder& mb, Vec3 a, Vec3 b, double hw, Vec3 upHint, uint32_t material, double uvScale);

// A closed prism around the y axis: `sides` corners, radius r0 at y0 and r1 at y1.
void Frustum(MeshBuilder& mb, Vec3 base, double y0, double y1, double r0, double r1, int sides,
             uint32_t sideMaterial, uint32_t topMaterial, double uvScale);

// Straight stair along x: `n` steps of `rise` and `tread`, the first riser at x = x0,
// climbing towards `dir` (+1 or -1), across z0..z1, standing on baseY. The last
// tread is longer by `lastExtra`. Side faces are built where `sideLo`/`sideHi` ask.
void Stair(MeshBuilder& mb, double x0, int dir, double z0, double z1, double baseY, double rise, double tread,
           int n, double lastExtra, bool sideLo, bool sideHi, uint32_t material, double uvScale);

}   // namespace content
