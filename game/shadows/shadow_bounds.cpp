#include "game/shadows/shadow_bounds.h"
#include <algorithm>
#include <cmath>
#include "game/frame/game.h"
#include "platform/gfx/maths.h"

namespace {

// Beyond the box by this much, a fragment is so far behind whatever the pixel shows
// that depth rounding cannot let it pass: at least 0.57 of it along the view axis
// inside an 80-degree view, hundreds of steps of a 24-bit depth buffer at the level's
// distances. It also covers the point sprites' half-width (about 7 units) and the eye's
// near plane (1 unit ahead).
constexpr double kMargin = 64.0;
// A screen rectangle's margin in pixels over the projected corners, for the rounding
// between this computation and the rasteriser's.
constexpr int kPixelMargin = 2;

void AddVertices(SceneBox& box, const MeshVertex* v, size_t n) {
    for (size_t i = 0; i < n; ++i) box.Add(v[i].x, v[i].y, v[i].z);
}

void AddBox(SceneBox& box, const SceneBox& other) {
    if (other.empty) return;
    box.Add(other.lo[0], other.lo[1], other.lo[2]);
    box.Add(other.hi[0], other.hi[1], other.hi[2]);
}

void AddMesh(SceneBox& box, const MeshPtr& mesh) {
    if (mesh) AddVertices(box, mesh->vertices.data(), mesh->vertices.size());
}

// The level only changes when it is loaded; its box is kept until then.
const SceneBox& LevelBox(Game& g) {
    Shadows& s = g.shadows;
    const Mesh* level = g.world.levelMesh.mesh.get();
    const size_t n = level ? level->vertices.size() : 0;
    if (level != s.levelBoxMesh || n != s.levelBoxVertices ||
        (level && level->vertexVersion != s.levelBoxVersion)) {
        s.levelBox = SceneBox{};
        if (level) AddVertices(s.levelBox, level->vertices.data(), n);
        s.levelBoxMesh = level;
        s.levelBoxVertices = n;
        s.levelBoxVersion = level ? level->vertexVersion : 0;
    }
    return s.levelBox;
}

struct Clip4 {
    double x, y, z, w;
};

Clip4 ToClip(const Matrix& m, double x, double y, double z) {
    auto col = [&](int j) { return x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j]; };
    return {col(0), col(1), col(2), col(3)};
}

// Where the eye of a view matrix stands: the point the matrix takes to the origin.
Vector3 EyeOf(const Matrix& v) {
    double p[3];
    for (int i = 0; i < 3; ++i) p[i] = -(v.m[3][0] * v.m[i][0] + v.m[3][1] * v.m[i][1] + v.m[3][2] * v.m[i][2]);
    return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

struct ScreenBounds {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    bool any = false;
};

// Adds the screen extent of a convex polygon given in clip space, cut at the eye.
void AddPolygon(ScreenBounds& b, const Clip4* poly, int n, int width, int height) {
    // Points at or behind the eye never reach the screen; the rasteriser cuts at the
    // near plane, which lies ahead of this cut, so the extent only grows.
    constexpr double kCut = 1e-3;
    Clip4 kept[8];
    int k = 0;
    for (int i = 0; i < n; ++i) {
        const Clip4 &a = poly[i], &c = poly[(i + 1) % n];
        const bool ain = a.w >= kCut, cin = c.w >= kCut;
        if (ain) kept[k++] = a;
        if (ain != cin) {
            const double t = (kCut - a.w) / (c.w - a.w);
            kept[k++] = {a.x + t * (c.x - a.x), a.y + t * (c.y - a.y), a.z + t * (c.z - a.z), kCut};
        }
    }
    for (int i = 0; i < k; ++i) {
        const double sx = (kept[i].x / kept[i].w + 1) * 0.5 * width;
        const double sy = (1 - kept[i].y / kept[i].w) * 0.5 * height;
        b.minX = std::min(b.minX, sx);
        b.maxX = std::max(b.maxX, sx);
        b.minY = std::min(b.minY, sy);
        b.maxY = std::max(b.maxY, sy);
        b.any = true;
    }
}

int32_t ClampPixel(double v, int limit) {
    if (!(v > 0)) return 0;   // also NaN
    if (v > limit) return limit;
    return static_cast<int32_t>(v);
}

}   // namespace

void SceneBox::Add(double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
        lo[a] = empty ? p[a] : std::min(lo[a], p[a]);
        hi[a] = empty ? p[a] : std::max(hi[a], p[a]);
    }
    empty = false;
}

bool SceneBox::Contains(const Vector3& p) const {
    const double q[3] = {p.x, p.y, p.z};
    if (empty) return false;
    for (int a = 0; a < 3; ++a)
        if (!(q[a] >= lo[a] && q[a] <= hi[a])) return false;
    return true;
}

bool IsEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

Rect Union(const Rect& a, const Rect& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

bool PrepareShadowClip(Game& g, ShadowClip& clip) {
    if (g.shadows.plainFill || g.fireCycle.muzzleEffectActive || g.fireCycle.tracerActive) return false;
    SceneBox box = LevelBox(g);
    for (const EnemyTable& t : g.enemies.kinds)
        for (int i = 0; i < t.enemyCount && i < kMaxInstances; ++i)
            if (!t.instances[i].removed) AddMesh(box, t.instanceMesh[i].mesh);
    AddMesh(box, g.world.bulletMesh.mesh);
    const uint8_t k = g.weapons.primaryWeapon;
    if (k < g.weapons.weaponRestMesh.size()) AddMesh(box, g.weapons.weaponRestMesh[k].mesh);
    AddVertices(box, g.fires.fireSprites.data(),
                std::min<size_t>(g.fires.fireSprites.size(), size_t{g.fires.fireCount} * 51));
    if (box.empty || !box.Contains(EyeOf(g.engine.viewMatrix))) return false;
    clip.box = SceneBox{};
    AddBox(clip.box, box);
    for (int a = 0; a < 3; ++a) {
        clip.box.lo[a] -= kMargin;
        clip.box.hi[a] += kMargin;
    }
    clip.viewProjection = MatrixMultiply(g.engine.viewMatrix, g.engine.projectionMatrix);
    Device& d = g.device();
    clip.width = d.Width();
    clip.height = d.Height();
    return clip.width > 0 && clip.height > 0;
}

Rect EdgeScreenRect(const ShadowClip& clip, const Vector3* q) {
    const SceneBox& box = clip.box;
    // The edge's quad: A, B and the same moved away from the light, A' and B'. At
    // sweep t its cross-section is the segment from A + t(A' - A) to B + t(B' - B);
    // the sweeps at which that segment can be inside the box form one interval.
    const double a[3] = {q[0].x, q[0].y, q[0].z}, bb[3] = {q[1].x, q[1].y, q[1].z};
    const double da[3] = {q[2].x - a[0], q[2].y - a[1], q[2].z - a[2]};
    const double db[3] = {q[4].x - bb[0], q[4].y - bb[1], q[4].z - bb[2]};
    double t0 = 0, t1 = 1;
    for (int ax = 0; ax < 3 && t0 <= t1; ++ax) {
        // The sweeps at which one end is under the box's top (below) or over its bottom.
        auto cut = [&](double p, double d, bool below) {
            const double limit = below ? box.hi[ax] : box.lo[ax];
            if (d == 0) return (below ? p <= limit : p >= limit) ? std::pair{0.0, 1.0} : std::pair{1.0, 0.0};
            const double t = (limit - p) / d;
            const bool rising = d > 0;
            // Under the top: t <= T when rising, t >= T when falling; over the bottom, the mirror.
            if (below == rising) return std::pair{-1e300, t};
            return std::pair{t, 1e300};
        };
        // The segment meets the slab when an end is at or under its top and an end is
        // at or over its bottom; each is the hull of two half-lines of sweeps.
        auto [u0, u1] = cut(a[ax], da[ax], true);
        auto [v0, v1] = cut(bb[ax], db[ax], true);
        auto [w0, w1] = cut(a[ax], da[ax], false);
        auto [x0, x1] = cut(bb[ax], db[ax], false);
        t0 = std::max({t0, std::min(u0, v0), std::min(w0, x0)});
        t1 = std::min({t1, std::max(u1, v1), std::max(w1, x1)});
    }
    if (t0 > t1) return Rect{};
    auto at = [&](const double* p, const double* d, double t) {
        return ToClip(clip.viewProjection, p[0] + t * d[0], p[1] + t * d[1], p[2] + t * d[2]);
    };
    const Clip4 poly[4] = {at(a, da, t0), at(bb, db, t0), at(bb, db, t1), at(a, da, t1)};
    ScreenBounds b;
    AddPolygon(b, poly, 4, clip.width, clip.height);
    if (!b.any) return Rect{};
    Rect r;
    r.left = ClampPixel(std::floor(b.minX) - kPixelMargin, clip.width);
    r.top = ClampPixel(std::floor(b.minY) - kPixelMargin, clip.height);
    r.right = ClampPixel(std::ceil(b.maxX) + kPixelMargin, clip.width);
    r.bottom = ClampPixel(std::ceil(b.maxY) + kPixelMargin, clip.height);
    return r;
}
