/*
 * Appends walls, boxes, beams, prisms and stairs to a MeshBuilder. Wall, Box and Stair cut their
 * shape into rectangles and hand each to Patch, which lays a grid of vertices, takes texture
 * coordinates from a UvFn and may shift the points along the normal; Beam and Frustum add their
 * vertices directly. Each flat face gets vertices of its own, so edges between faces stay sharp.
 * The mesh is the only state, and new indices count from its current size.
 */
#include "pieces.h"

#include <algorithm>
#include <cmath>

namespace content {

// Drops the axis the normal leans on most; ties go to y, then x, and the normal's sign has no
// effect. For normal (0, 0, 1) and scale 128 the point (256, 64, 0) maps to (2, -0.5): v falls as
// y rises, which keeps pictures upright on walls.
UvFn PlanarUv(Vec3 n, double scale) {
    double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ay >= ax && ay >= az) return [scale](Vec3 p) { return std::pair{p.x / scale, p.z / scale}; };
    if (ax >= az) return [scale](Vec3 p) { return std::pair{p.z / scale, -p.y / scale}; };
    return [scale](Vec3 p) { return std::pair{p.x / scale, -p.y / scale}; };
}

void Patch(MeshBuilder& mb, Vec3 origin, Vec3 U, Vec3 V, Vec3 facing, uint32_t material, const UvFn& uv,
           const DispFn& disp, double cell) {
    // The 1e-9 keeps rounding from adding a cell when the length is an exact multiple: 300 at cell
    // 150 gives 2 cells, 310 gives 3 of about 103. A length of zero still gets one cell, so the
    // divisions by nu and nv hold.
    int nu = std::max(1, static_cast<int>(std::ceil(Length(U) / cell - 1e-9)));
    int nv = std::max(1, static_cast<int>(std::ceil(Length(V) / cell - 1e-9)));
    Vec3 n = Normalize(facing);
    uint32_t first = static_cast<uint32_t>(mb.vertices.size());
    for (int j = 0; j <= nv; ++j) {
        for (int i = 0; i <= nu; ++i) {
            double s = static_cast<double>(i) / nu, t = static_cast<double>(j) / nv;
            Vec3 p = origin + U * s + V * t;
            // The mapping sees the flat point, before any displacement, so bulges do not shift the
            // texture and neighbouring patches still line up.
            auto [u, v] = uv(p);
            if (disp) p = p + n * disp(s, t, p);
            mb.AddVertex(p, n, u, v);
        }
    }
    auto at = [&](int i, int j) { return first + static_cast<uint32_t>(j * (nu + 1) + i); };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i)
            mb.AddQuad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), material, n);
    // A flat patch keeps `n`. The range covers this patch's vertices alone, so earlier geometry is
    // left as it was.
    if (disp) mb.SmoothNormals(first, static_cast<uint32_t>(mb.vertices.size()));
}

// Cuts the wall into vertical strips at the ends of each opening. With length 1000 and an opening
// from 400 to 600 the cuts are 0, 400, 600 and 1000: the outer strips run from floor to ceiling,
// the middle one is built only below y0 and above y1. The two ends must differ, since the
// direction is divided by the length.
void Wall(MeshBuilder& mb, double x0, double z0, double x1, double z1, double floorY, double ceilY, Vec3 inward,
          const std::vector<Opening>& openings, uint32_t material, WallStyle style, double uvScale, uint32_t seed,
          const UvFn& uvOverride, const DispFn& relief, double reliefCell) {
    Vec3 p0{x0, 0, z0}, p1{x1, 0, z1};
    double L = Length(p1 - p0);
    Vec3 dir = (p1 - p0) * (1.0 / L);
    Vec3 n = Normalize(inward);
    // Measured from the wall's first end rather than the strip's, so the texture runs on unbroken
    // across the cuts.
    UvFn uv = uvOverride ? uvOverride : UvFn([p0, dir, uvScale](Vec3 p) {
        return std::pair{Dot(p - p0, dir) / uvScale, -p.y / uvScale};
    });

    std::vector<double> cuts{0, L};
    for (const Opening& o : openings) {
        cuts.push_back(o.t0);
        cuts.push_back(o.t1);
    }
    std::sort(cuts.begin(), cuts.end());
    // Openings that share an edge, or touch an end of the wall, give the same cut twice; merging
    // them avoids strips of no width.
    cuts.erase(std::unique(cuts.begin(), cuts.end(), [](double a, double b) { return std::fabs(a - b) < 1e-6; }),
               cuts.end());

    DispFn rock = relief;
    if (!rock && style == WallStyle::Rock) {
        double h = ceilY - floorY;
        // Patch passes s and t of the single piece, so they are ignored here and the place on the
        // whole wall is worked out from the point. A `relief` from the caller does receive the
        // piece's own s and t.
        rock = [=](double, double, Vec3 p) {
            double along = Dot(p - p0, dir), s = along / L, t = (p.y - floorY) / h;
            // Zero at the wall's four borders, so it meets its neighbours without gaps. It rises
            // to 1 about 28% of the way in: at s = 0.1 the first factor is 5 * 0.1 * 0.9 = 0.45.
            double env = std::min(1.0, 5.0 * s * (1 - s)) * std::min(1.0, 5.0 * t * (1 - t));
            // Flat around an opening, so the passage through it starts from a clean
            // edge, and along the cuts above and below it, where the wall's pieces
            // meet on different grids.
            for (const Opening& o : openings) {
                // Distances to the opening's rectangle, zero inside its span. A point 45 units
                // from it keeps half of its bulge, one 90 or more away keeps all of it.
                double dt = std::max({o.t0 - along, along - o.t1, 0.0}),
                       dy = std::max({o.y0 - p.y, p.y - o.y1, 0.0});
                env *= std::clamp(std::hypot(dt, dy) / 90.0, 0.0, 1.0);
                env *= std::clamp(std::fabs(along - o.t0) / 90.0, 0.0, 1.0) *
                       std::clamp(std::fabs(along - o.t1) / 90.0, 0.0, 1.0);
            }
            return 60.0 * env * Fractal3(p.x / 260.0, p.y / 200.0, p.z / 260.0, seed, 3);
        };
    }
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        double ta = cuts[k], tb = cuts[k + 1], mid = 0.5 * (ta + tb);
        // The middle of a strip never lies on a cut, so comparing it with the openings needs no
        // tolerance.
        const Opening* hole = nullptr;
        for (const Opening& o : openings)
            if (mid > o.t0 && mid < o.t1) hole = &o;
        Vec3 base = p0 + dir * ta;
        Vec3 U = dir * (tb - ta);
        auto piece = [&](double ya, double yb) {
            // A doorway whose sill is at floor level has nothing below it, and an opening up to
            // the ceiling nothing above.
            if (yb - ya < 1e-6) return;
            double cell = relief ? reliefCell : rock ? 100 : 150;
            Patch(mb, base + Vec3{0, ya, 0}, U, Vec3{0, yb - ya, 0}, n, material, uv, rock, cell);
        };
        if (!hole) {
            piece(floorY, ceilY);
        } else {
            piece(floorY, hole->y0);
            piece(hole->y1, ceilY);
        }
    }
}

void Box(MeshBuilder& mb, Vec3 lo, Vec3 hi, uint32_t material, double uvScale, unsigned faces, double cell) {
    Vec3 d = hi - lo;
    struct Side {
        Vec3 o, U, V, n;
    };
    // The order must match the bits of `faces`: entry i is built when bit i is set, so 63 builds
    // all six and 59 leaves out the bottom (bit 2).
    const Side sides[6] = {
        {lo, {0, 0, d.z}, {0, d.y, 0}, {-1, 0, 0}}, {{hi.x, lo.y, lo.z}, {0, 0, d.z}, {0, d.y, 0}, {1, 0, 0}},
        {lo, {d.x, 0, 0}, {0, 0, d.z}, {0, -1, 0}}, {{lo.x, hi.y, lo.z}, {d.x, 0, 0}, {0, 0, d.z}, {0, 1, 0}},
        {lo, {d.x, 0, 0}, {0, d.y, 0}, {0, 0, -1}}, {{lo.x, lo.y, hi.z}, {d.x, 0, 0}, {0, d.y, 0}, {0, 0, 1}},
    };
    for (int i = 0; i < 6; ++i)
        if (faces & (1u << i))
            Patch(mb, sides[i].o, sides[i].U, sides[i].V, sides[i].n, material, PlanarUv(sides[i].n, uvScale),
                  nullptr, cell);
}

void Beam(MeshBuilder& mb, Vec3 a, Vec3 b, double hw, Vec3 upHint, uint32_t material, double uvScale) {
    Vec3 w = Normalize(b - a);
    // `upHint` must not be parallel to the beam, or the cross product is zero and has no
    // direction.
    Vec3 u = Normalize(Cross(upHint, w));
    Vec3 v = Cross(w, u);
    double len = Length(b - a);
    // Four long sides and two ends, each a flat quad with its own vertices.
    Vec3 corner[4] = {u * hw + v * hw, u * -hw + v * hw, u * -hw + v * -hw, u * hw + v * -hw};
    for (int i = 0; i < 4; ++i) {
        Vec3 c0 = a + corner[i], c1 = a + corner[(i + 1) % 4];
        // The sum of two neighbouring corners points through the middle of the side between them;
        // for corners 0 and 1 the u parts cancel and v remains.
        Vec3 n = Normalize((corner[i] + corner[(i + 1) % 4]));
        uint32_t q0 = mb.AddVertex(c0, n, 0, 0);
        uint32_t q1 = mb.AddVertex(c1, n, 2 * hw / uvScale, 0);
        uint32_t q2 = mb.AddVertex(c1 + w * len, n, 2 * hw / uvScale, len / uvScale);
        uint32_t q3 = mb.AddVertex(c0 + w * len, n, 0, len / uvScale);
        mb.AddQuad(q0, q1, q2, q3, material, n);
    }
    for (int end = 0; end < 2; ++end) {
        Vec3 o = end ? b : a;
        Vec3 n = end ? w : -w;
        uint32_t q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = mb.AddVertex(o + corner[i], n, (i == 1 || i == 2) ? 2 * hw / uvScale : 0,
                                (i >= 2) ? 2 * hw / uvScale : 0);
        mb.AddQuad(q[0], q[1], q[2], q[3], material, n);
    }
}

void Frustum(MeshBuilder& mb, Vec3 base, double y0, double y1, double r0, double r1, int sides,
             uint32_t sideMaterial, uint32_t topMaterial, double uvScale) {
    for (int i = 0; i < sides; ++i) {
        double a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides, am = 0.5 * (a0 + a1);
        Vec3 d0{std::cos(a0), 0, std::sin(a0)}, d1{std::cos(a1), 0, std::sin(a1)},
            dm{std::cos(am), 0, std::sin(am)};
        // Tilts the normal with the taper: radius 24 widening to 28 over a height of 172 gives -4
        // up against 172 outwards, so it looks slightly down.
        Vec3 n = Normalize(dm * (y1 - y0) + Vec3{0, r0 - r1, 0});
        // Texture width of one side, taken at r0 and used at both ends, so the picture stretches
        // or narrows with the taper.
        double w0 = 2 * kPi * r0 / sides / uvScale;
        uint32_t q0 = mb.AddVertex(base + d0 * r0 + Vec3{0, y0, 0}, n, i * w0, -y0 / uvScale);
        uint32_t q1 = mb.AddVertex(base + d1 * r0 + Vec3{0, y0, 0}, n, (i + 1) * w0, -y0 / uvScale);
        uint32_t q2 = mb.AddVertex(base + d1 * r1 + Vec3{0, y1, 0}, n, (i + 1) * w0, -y1 / uvScale);
        uint32_t q3 = mb.AddVertex(base + d0 * r1 + Vec3{0, y1, 0}, n, i * w0, -y1 / uvScale);
        mb.AddQuad(q0, q1, q2, q3, sideMaterial, n);
    }
    // Each cap is a fan around a centre vertex, with its own rim so that its normals stay
    // vertical.
    for (int cap = 0; cap < 2; ++cap) {
        double y = cap ? y1 : y0, r = cap ? r1 : r0;
        Vec3 n{0, cap ? 1.0 : -1.0, 0};
        uint32_t mat = cap ? topMaterial : sideMaterial;
        uint32_t c = mb.AddVertex(base + Vec3{0, y, 0}, n, 0.5, 0.5);
        uint32_t firstRim = static_cast<uint32_t>(mb.vertices.size());
        for (int i = 0; i < sides; ++i) {
            double a = 2 * kPi * i / sides;
            mb.AddVertex(base + Vec3{std::cos(a) * r, y, std::sin(a) * r}, n, 0.5 + 0.5 * std::cos(a),
                         0.5 + 0.5 * std::sin(a));
        }
        for (int i = 0; i < sides; ++i) mb.AddTriangle(c, firstRim + i, firstRim + (i + 1) % sides, mat, n);
    }
}

void Stair(MeshBuilder& mb, double x0, int dir, double z0, double z1, double baseY, double rise, double tread,
           int n, double lastExtra, bool sideLo, bool sideHi, uint32_t material, double uvScale) {
    for (int k = 0; k < n; ++k) {
        // xa is always the riser's edge. With x0 = 100, dir = -1 and tread 30, step k = 1 runs
        // from 70 to 40, hence the sorting into lo and hi.
        double xa = x0 + dir * tread * k;
        double xb = xa + dir * (tread + (k == n - 1 ? lastExtra : 0));
        double lo = std::min(xa, xb), hi = std::max(xa, xb);
        double top = baseY + rise * (k + 1), below = baseY + rise * k;
        // Top, the riser facing down the stair, and the open sides.
        Patch(mb, {lo, top, z0}, {hi - lo, 0, 0}, {0, 0, z1 - z0}, {0, 1, 0}, material,
              PlanarUv({0, 1, 0}, uvScale));
        Patch(mb, {xa, below, z0}, {0, 0, z1 - z0}, {0, rise, 0}, {-static_cast<double>(dir), 0, 0}, material,
              PlanarUv({1, 0, 0}, uvScale));
        // Each step's side reaches down to baseY, so the columns stand next to each other without
        // overlapping. No back or underside is built.
        if (sideLo)
            Patch(mb, {lo, baseY, z0}, {hi - lo, 0, 0}, {0, top - baseY, 0}, {0, 0, -1}, material,
                  PlanarUv({0, 0, 1}, uvScale));
        if (sideHi)
            Patch(mb, {lo, baseY, z1}, {hi - lo, 0, 0}, {0, top - baseY, 0}, {0, 0, 1}, material,
                  PlanarUv({0, 0, 1}, uvScale));
    }
}

}   // namespace content
