// Light baked into pictures. No torch reaches the temple hall, so its surfaces
// carry their light in their textures (glow of the braziers, dark corners) and
// are drawn with full emission: per-vertex lighting cannot shade a big room
// that no light reaches, a texture can.
#pragma once
#include <functional>
#include <string>
#include "common.h"

namespace content {

// Tiling base pictures of 256 x 256, shared with Textures/Caverne; x, y wrap.
Vec3 FlagstoneTexel(int x, int y);
Vec3 BrickTexel(int x, int y);
Vec3 RockTexel(int x, int y);
Vec3 CaveFloorTexel(int x, int y);

using TexelFn = Vec3 (*)(int, int);
using LightFn = std::function<Vec3(Vec3 p)>;

// A rectangle origin + U*s + V*t, (s, t) in [0, 1], whose picture of w x h pixels
// shows `base` repeating every `repeat` world units, multiplied by `light`.
struct BakedSurface {
    Vec3 origin, U, V;
    int w, h;
    TexelFn base;
    double repeat;
};

// Writes the picture as an uncompressed TGA.
void Bake(const std::string& path, const BakedSurface& s, const LightFn& light);

}   // namespace content
