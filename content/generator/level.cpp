// The cave temple: a start cave with the first torch on a wall of rock in relief,
// a pilastered, vaulted gallery with the second, a corridor and doorway (trigger
// zone 0) into the pillared temple hall, and a side chamber whose ledge drops 450
// into a pit with a stair back up.
//
// Plan (x to the right, z up the page; the player starts at the origin facing -z):
//
//        pit chamber                start cave
//   x -2000 .. -560, z -350..450   polygon around the origin, torch 0 on its
//   ledge x > -900 at y 0,          slanted north-east wall
//   pit floor y -450, stair along       |
//   the north wall  ===corridor===      |  gallery x -250..640, z -500..-1600, vaulted,
//                                       |  torch 1 on the wall x = 640
//   temple hall x -2300..-500, z -2600..-700 ===corridor=== (z -1450..-1150)
//   doorway in the wall x = -500
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "bake.h"
#include "content.h"
#include "materials.h"
#include "pieces.h"
#include "shapes.h"
#include "xwriter.h"

namespace content {

namespace {

struct P2 {
    double x, z;
};

// Start cave outline, clockwise seen from above; convex so its floor is a fan.
// Its south side is open along the whole width of the gallery, so the first
// sight from the start runs down the gallery to the second torch.
const P2 kCave[] = {{-400, 250}, {-150, 520}, {130, 520}, {650, 0}, {640, -500}, {-250, -500}, {-400, -150}};
constexpr int kCaveCorners = 7;
constexpr double kCaveCeiling = 650;
constexpr double kGalleryWest = -250, kGalleryHeight = 500;

constexpr double kTorchWallOffset0 = 49.5;   // fire 0 stands this far in front of the wall x + z = 650
const Vec3 kFire0{390, 230, 190};
const Vec3 kFire1{585, 230, -1015};
const Vec3 kTorchNormal0{-0.70710678, 0, -0.70710678};
const Vec3 kTorchNormal1{-1, 0, 0};

// Floor or ceiling of a convex outline: a fan from the centroid, cut into rings so
// vertex lighting has points to work with; the ceiling sags in the middle.
void OutlineCap(MeshBuilder& mb, const P2* poly, int count, double y, bool ceiling, uint32_t material,
                double uvScale, uint32_t seed) {
    P2 c{0, 0};
    for (int i = 0; i < count; ++i) {
        c.x += poly[i].x / count;
        c.z += poly[i].z / count;
    }
    const int rings = 5;
    Vec3 facing{0, ceiling ? -1.0 : 1.0, 0};
    UvFn uv = PlanarUv({0, 1, 0}, uvScale);
    uint32_t capFirst = static_cast<uint32_t>(mb.vertices.size());
    for (int e = 0; e < count; ++e) {
        P2 a = poly[e], b = poly[(e + 1) % count];
        uint32_t first = static_cast<uint32_t>(mb.vertices.size());
        std::vector<std::vector<uint32_t>> ring(rings + 1);
        for (int r = 0; r <= rings; ++r) {
            for (int k = 0; k <= r; ++k) {
                double px = c.x + ((a.x - c.x) * (r - k) + (b.x - c.x) * k) / rings;
                double pz = c.z + ((a.z - c.z) * (r - k) + (b.z - c.z) * k) / rings;
                Vec3 p{px, y, pz};
                auto [u, v] = uv(p);
                if (ceiling) {
                    double s = static_cast<double>(r) / rings;
                    p.y -= 110.0 * (1 - s * s * s) * (0.7 + 0.3 * Fractal3(px / 300, 0, pz / 300, seed, 3));
                }
                ring[r].push_back(mb.AddVertex(p, facing, u, v));
            }
        }
        for (int r = 0; r < rings; ++r) {
            for (int k = 0; k <= r; ++k) {
                mb.AddTriangle(ring[r][k], ring[r + 1][k], ring[r + 1][k + 1], material, facing);
                if (k < r) mb.AddTriangle(ring[r][k], ring[r + 1][k + 1], ring[r][k + 1], material, facing);
            }
        }
        if (ceiling) mb.SmoothNormals(first, static_cast<uint32_t>(mb.vertices.size()));
    }
    if (!ceiling) return;
    // Each sector has its own vertices; where sectors meet, share one normal, or
    // the sagging ceiling shows a crease along every spoke of the fan.
    std::map<std::pair<long, long>, Vec3> sum;
    auto key = [](Vec3 p) { return std::pair{std::lround(p.x * 8), std::lround(p.z * 8)}; };
    for (uint32_t i = capFirst; i < mb.vertices.size(); ++i) {
        Vec3& n = sum[key(mb.vertices[i].p)];
        n = n + mb.vertices[i].n;
    }
    for (uint32_t i = capFirst; i < mb.vertices.size(); ++i)
        mb.vertices[i].n = Normalize(sum[key(mb.vertices[i].p)]);
}

void RectFloor(MeshBuilder& mb, double x0, double x1, double z0, double z1, double y, uint32_t m, double s) {
    Patch(mb, {x0, y, z0}, {x1 - x0, 0, 0}, {0, 0, z1 - z0}, {0, 1, 0}, m, PlanarUv({0, 1, 0}, s));
}

void RectCeiling(MeshBuilder& mb, double x0, double x1, double z0, double z1, double y, uint32_t m, double s,
                 double sag = 0, uint32_t seed = 0) {
    DispFn disp;
    if (sag > 0) {
        disp = [=](double a, double b, Vec3 p) {
            double env = std::min(1.0, 4.0 * a * (1 - a)) * std::min(1.0, 4.0 * b * (1 - b));
            return sag * env * (0.6 + 0.4 * Fractal3(p.x / 250, 3, p.z / 250, seed, 3));
        };
    }
    Patch(mb, {x0, y, z0}, {x1 - x0, 0, 0}, {0, 0, z1 - z0}, {0, -1, 0}, m, PlanarUv({0, 1, 0}, s), disp,
          sag > 0 ? 110 : 150);
}

// A corridor along x or z: floor, ceiling and the two side walls; its ends are open.
void Corridor(MeshBuilder& mb, double x0, double x1, double z0, double z1, double height, uint32_t floorMat,
              uint32_t wallMat, bool alongX) {
    RectFloor(mb, x0, x1, z0, z1, 0, floorMat, 256);
    RectCeiling(mb, x0, x1, z0, z1, height, wallMat, 256);
    if (alongX) {
        Wall(mb, x0, z0, x1, z0, 0, height, {0, 0, 1}, {}, wallMat, WallStyle::Hewn, 256);
        Wall(mb, x0, z1, x1, z1, 0, height, {0, 0, -1}, {}, wallMat, WallStyle::Hewn, 256);
    } else {
        Wall(mb, x0, z0, x0, z1, 0, height, {1, 0, 0}, {}, wallMat, WallStyle::Hewn, 256);
        Wall(mb, x1, z0, x1, z1, 0, height, {-1, 0, 0}, {}, wallMat, WallStyle::Hewn, 256);
    }
}

// A wall torch: bracket, tilted wooden handle and an iron bowl whose rim carries
// the fire bed at `fire`. `n` points from the wall into the room.
void Torch(MeshBuilder& mb, Vec3 fire, Vec3 n, double wallOffset) {
    uint32_t wood = mb.Material(WoodMat()), metal = mb.Material(MetalMat()), embers = mb.Material(EmberMat());
    Vec3 wall = fire - n * wallOffset;
    Vec3 handleBottom = fire - n * (wallOffset - 14) + Vec3{0, -95, 0};
    Vec3 handleTop = fire + Vec3{0, -22, 0};
    Beam(mb, wall + Vec3{0, -70, 0}, handleBottom + n * 4 + Vec3{0, 25, 0}, 4, {0, 1, 0}, metal, 64);
    Beam(mb, wall + Vec3{0, -8, 0} + n * 0, handleTop - n * 6, 3, {0, 1, 0}, metal, 64);
    Beam(mb, handleBottom, handleTop, 5, n, wood, 64);
    Frustum(mb, {fire.x, 0, fire.z}, fire.y - 26, fire.y - 3, 8, 17, 8, metal, embers, 64);
    Box(mb, wall + Vec3{-6, -85, -6} + n * 1, wall + Vec3{6, -55, 6} + n * 3, metal, 64);
}

// A square pillar with a base and a capital, standing on y = 0 up to `height`.
void Pillar(MeshBuilder& mb, double x, double z, double height, uint32_t shaftMat, uint32_t trimMat) {
    Box(mb, {x - 90, 0, z - 90}, {x + 90, 40, z + 90}, trimMat, 128, 63 & ~4u);
    Box(mb, {x - 60, 40, z - 60}, {x + 60, height - 70, z + 60}, shaftMat, 256, 63 & ~12u);
    Box(mb, {x - 90, height - 70, z - 90}, {x + 90, height, z + 90}, trimMat, 128, 63 & ~8u);
}

// A doorway frame of wood on the side of a wall x = const that `side` points to.
void DoorwayFrame(MeshBuilder& mb, double wallX, double side, double z0, double z1, double height) {
    uint32_t wood = mb.Material(WoodMat());
    double xa = std::min(wallX, wallX + side * 40), xb = std::max(wallX, wallX + side * 40);
    Box(mb, {xa, 0, z0 - 40}, {xb, height + 50, z0}, wood, 128);
    Box(mb, {xa, 0, z1}, {xb, height + 50, z1 + 40}, wood, 128);
    Box(mb, {xa, height, z0}, {xb, height + 50, z1}, wood, 128);
}

// Relief of the torch 0 wall: broad bulges and hollows with rough strata, on a
// fine grid so the torch's vertex light rakes across them. The rock calms to a
// flat pad where the bracket is fixed, and to nothing at the wall's edges so it
// meets the floor, the ceiling and its neighbours without a gap.
DispFn TorchWallRelief(P2 a, P2 b, double height, Vec3 mount) {
    return [=](double, double, Vec3 p) {
        double len = std::hypot(b.x - a.x, b.z - a.z);
        double s = std::hypot(p.x - a.x, p.z - a.z) / len, t = p.y / height;
        double edge = std::min(1.0, 8.0 * s * (1 - s)) * std::min(1.0, 8.0 * t * (1 - t));
        double r = std::hypot(std::hypot(p.x - mount.x, p.z - mount.z), 1.4 * (p.y - mount.y));
        double pad = std::clamp((r - 100) / 160, 0.0, 1.0);
        pad = pad * pad * (3 - 2 * pad);
        double bulge = Fractal3(p.x / 260, p.y / 210, p.z / 260, 41, 4);
        double strata = std::sin(p.y / 38 + 2.5 * Fractal3(p.x / 200, 0, p.z / 200, 43, 2));
        return edge * pad * (90 * bulge + 14 * strata);
    };
}

// A rock half sunk into the floor at `base`: a dome of the given radii, knobbly,
// with smooth normals so the torch light rounds it.
void Boulder(MeshBuilder& mb, Vec3 base, Vec3 radii, uint32_t material, uint32_t seed) {
    Vec3 centre = base + Vec3{0, -0.2 * radii.y, 0};
    Range r = Blob(mb, centre, {radii.x, 1.2 * radii.y, radii.z}, 8, 6, material, 200);
    for (uint32_t i = r.first; i < r.end; ++i) {
        Vec3& p = mb.vertices[i].p;
        double k = 1 + 0.22 * Fractal3(p.x / 45, p.y / 45, p.z / 45, seed, 2);
        p = centre + (p - centre) * k;
    }
    mb.SmoothNormals(r.first, r.end);
    // The faces wholly under the floor are never seen.
    auto buried = [&](const Face& f) {
        return f.a >= r.first && f.a < r.end &&
               std::max({mb.vertices[f.a].p.y, mb.vertices[f.b].p.y, mb.vertices[f.c].p.y}) < base.y - 1;
    };
    mb.faces.erase(std::remove_if(mb.faces.begin(), mb.faces.end(), buried), mb.faces.end());
}

void StartCave(MeshBuilder& mb) {
    uint32_t rock = mb.Material(RockMat()), floor = mb.Material(CaveFloorMat());
    Vec3 centre{0, 0, 0};
    for (const P2& p : kCave) centre = centre + Vec3{p.x / kCaveCorners, 0, p.z / kCaveCorners};
    for (int e = 0; e < kCaveCorners; ++e) {
        P2 a = kCave[e], b = kCave[(e + 1) % kCaveCorners];
        Vec3 mid{(a.x + b.x) / 2, 0, (a.z + b.z) / 2};
        Vec3 inward = Normalize(centre - mid);
        std::vector<Opening> openings;
        double len = std::hypot(b.x - a.x, b.z - a.z);
        DispFn relief;
        if (e == 2) {   // torch 0 wall, x + z = 650; the bracket is fixed below the fire
            Vec3 mount = kFire0 - kTorchNormal0 * kTorchWallOffset0 + Vec3{0, -50, 0};
            relief = TorchWallRelief(a, b, kCaveCeiling, mount);
        }
        if (e == 4) openings.push_back({0, len, 0, kGalleryHeight});   // into the gallery
        if (e == 6) openings.push_back({70, 370, 0, 400});             // into the pit corridor
        Wall(mb, a.x, a.z, b.x, b.z, 0, kCaveCeiling, inward, openings, rock, WallStyle::Rock, 320, 11 + e,
             nullptr, relief, 60);
    }
    OutlineCap(mb, kCave, kCaveCorners, 0, false, floor, 256, 0);
    OutlineCap(mb, kCave, kCaveCorners, kCaveCeiling, true, rock, 320, 7);
    Torch(mb, kFire0, kTorchNormal0, kTorchWallOffset0);
    // Fallen rocks along the walls, low enough to step over.
    Boulder(mb, {-300, 0, 380}, {80, 75, 70}, rock, 3);
    Boulder(mb, {560, 0, -380}, {65, 95, 60}, rock, 5);
    Boulder(mb, {-300, 0, -380}, {70, 65, 60}, rock, 9);
}

// The way into the pit chamber; the chamber itself is built after the temple hall
// (PitChamber), whose way of lighting it shares.
void PitCorridor(MeshBuilder& mb) {
    uint32_t rock = mb.Material(RockMat()), floor = mb.Material(CaveFloorMat());
    Corridor(mb, -560, -400, -80, 220, 400, floor, rock, true);
}

const double kGalleryBeamZ[] = {-700, -1000, -1300};

// A flat stone pilaster against the wall x = wallX, standing out towards `side`
// (+1 or -1), centred on z: base, shaft and capital, up to `top`.
void Pilaster(MeshBuilder& mb, double wallX, double side, double z, double top, uint32_t stone) {
    auto slab = [&](double depth, double halfWidth, double y0, double y1, unsigned faces, double cell) {
        double xa = std::min(wallX, wallX + side * depth), xb = std::max(wallX, wallX + side * depth);
        // Only the side facing into the room and the two ends: the back is in the wall.
        unsigned front = side > 0 ? 2u : 1u;
        Box(mb, {xa, y0, z - halfWidth}, {xb, y1, z + halfWidth}, stone, 128, front | faces, cell);
    };
    slab(40, 50, 0, 48, (1u << 3) | (1u << 4) | (1u << 5), 150);
    slab(26, 36, 48, top - 40, (1u << 4) | (1u << 5), 180);
    slab(40, 50, top - 40, top, (1u << 2) | (1u << 4) | (1u << 5), 150);
}

// A stepped stone bracket under a beam end, high on the wall x = wallX.
void Corbel(MeshBuilder& mb, double wallX, double side, double z, uint32_t stone) {
    unsigned front = side > 0 ? 2u : 1u, ends = (1u << 2) | (1u << 4) | (1u << 5);
    auto step = [&](double depth, double y0, double y1) {
        double xa = std::min(wallX, wallX + side * depth), xb = std::max(wallX, wallX + side * depth);
        Box(mb, {xa, y0, z - 40}, {xb, y1, z + 40}, stone, 128, front | ends);
    };
    step(22, 360, 400);
    step(40, 400, 440);
}

// A band standing out `depth` from the wall x = wallX along z0..z1 between the
// heights y0..y1, broken where `gaps` (z ranges) leave the wall open.
void WallMoulding(MeshBuilder& mb, double wallX, double side, double z0, double z1, double y0, double y1,
                  double depth, uint32_t stone, const std::vector<std::pair<double, double>>& gaps) {
    double xa = std::min(wallX, wallX + side * depth), xb = std::max(wallX, wallX + side * depth);
    unsigned front = side > 0 ? 2u : 1u;
    // A skirting shows its top, a cornice its underside; the other is out of sight.
    unsigned cap = y0 <= 0 ? (1u << 3) : (1u << 2);
    double at = z0;
    auto run = [&](double a, double b, unsigned ends) {
        if (b - a > 1) Box(mb, {xa, y0, a}, {xb, y1, b}, stone, 128, front | cap | ends, 280);
    };
    for (const auto& [g0, g1] : gaps) {
        run(at, g0, 1u << 5);
        at = g1;
    }
    run(at, z1, gaps.empty() ? 0u : (1u << 4));
}

// A barrel vault over x0..x1 between z0 and z1, springing from the wall tops at
// `springY` and rising by `rise`; the end walls are closed up to the curve. Finer
// across the bay than along it: the curve wants the points, the light less so.
void VaultBay(MeshBuilder& mb, double x0, double x1, double z0, double z1, double springY, double rise,
              uint32_t brick) {
    const int along = 6, across = 5;
    auto at = [&](int i, int j) {
        double t = static_cast<double>(j) / across;
        return Vec3{x0 + (x1 - x0) * i / along, springY + rise * std::sin(kPi * t), z0 + (z1 - z0) * t};
    };
    UvFn uv = PlanarUv({0, 1, 0}, 256);
    uint32_t first = static_cast<uint32_t>(mb.vertices.size());
    for (int j = 0; j <= across; ++j)
        for (int i = 0; i <= along; ++i) {
            Vec3 p = at(i, j);
            auto [u, v] = uv(p);
            mb.AddVertex(p, {0, -1, 0}, u, v);
        }
    auto index = [&](int i, int j) { return first + static_cast<uint32_t>(j * (along + 1) + i); };
    for (int j = 0; j < across; ++j)
        for (int i = 0; i < along; ++i)
            mb.AddQuad(index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1), brick, {0, -1, 0});
    mb.SmoothNormals(first, static_cast<uint32_t>(mb.vertices.size()));
    for (int end : {0, along}) {
        Vec3 n{end == 0 ? 1.0 : -1.0, 0, 0};
        UvFn wallUv = PlanarUv(n, 256);
        auto vertex = [&](Vec3 p) {
            auto [u, v] = wallUv(p);
            return mb.AddVertex(p, n, u, v);
        };
        uint32_t foot = vertex({at(end, 0).x, springY, 0.5 * (z0 + z1)});
        for (int j = 0; j < across; ++j)
            mb.AddTriangle(foot, vertex(at(end, j)), vertex(at(end, j + 1)), brick, n);
    }
}

void Gallery(MeshBuilder& mb) {
    uint32_t brick = mb.Material(BrickMat()), floor = mb.Material(FlagMat()), wood = mb.Material(WoodMat());
    const double x0 = kGalleryWest, x1 = 640, z0 = -1600, z1 = -500, h = kGalleryHeight;
    RectFloor(mb, x0, x1, z0, z1, 0, floor, 256);
    // The ceiling: flat over the beams, a shallow brick vault in each bay between them.
    double bayStart = z1;
    for (size_t k = 0; k <= std::size(kGalleryBeamZ); ++k) {
        double bayEnd = k < std::size(kGalleryBeamZ) ? kGalleryBeamZ[k] + 25 : z0;
        VaultBay(mb, x0, x1, bayEnd, bayStart, h, 70, brick);
        if (k < std::size(kGalleryBeamZ)) RectCeiling(mb, x0, x1, bayEnd - 50, bayEnd, h, brick, 256);
        bayStart = bayEnd - 50;
    }
    Wall(mb, x0, z0, x0, z1, 0, h, {1, 0, 0}, {{150, 450, 0, 400}}, brick, WallStyle::Hewn, 256);
    Wall(mb, x1, z0, x1, z1, 0, h, {-1, 0, 0}, {}, brick, WallStyle::Hewn, 256);
    Wall(mb, x0, z0, x1, z0, 0, h, {0, 0, 1}, {}, brick, WallStyle::Hewn, 256);
    for (double z : kGalleryBeamZ) Box(mb, {x0, 440, z - 25}, {x1, h, z + 25}, wood, 128, 63 & ~8u & ~3u);
    // The beams rest on stone pilasters; where torch 1 or the passage to the hall
    // takes the wall, a corbel above head height carries the beam instead.
    uint32_t stone = mb.Material(GalleryStoneMat());
    for (double z : kGalleryBeamZ) {
        bool passage = z > -1450 - 50 && z < -1150 + 50, torch = std::fabs(z - kFire1.z) < 100;
        if (passage) Corbel(mb, x0, +1, z, stone);
        else Pilaster(mb, x0, +1, z, 440, stone);
        if (torch) Corbel(mb, x1, -1, z, stone);
        else Pilaster(mb, x1, -1, z, 440, stone);
    }
    for (double z : {-1450.0 - 50, -1150.0 + 50}) Pilaster(mb, x0, +1, z, 400, stone);   // framing the passage
    // A cornice under the beams and a plinth course along the three walls.
    WallMoulding(mb, x0, +1, z0, z1, 410, 440, 14, stone, {});
    WallMoulding(mb, x1, -1, z0, z1, 410, 440, 14, stone, {});
    WallMoulding(mb, x0, +1, z0, z1, 0, 36, 9, stone, {{-1450 - 70, -1150 + 70}});
    WallMoulding(mb, x1, -1, z0, z1, 0, 36, 9, stone, {});
    Box(mb, {x0, 410, z0}, {x1, 440, z0 + 14}, stone, 128, (1u << 2) | (1u << 5), 280);
    Box(mb, {x0, 0, z0}, {x1, 36, z0 + 9}, stone, 128, (1u << 3) | (1u << 5), 280);
    Torch(mb, kFire1, kTorchNormal1, 55);
    // The passage to the hall is out of both torches' reach: a warmer glow shows the way.
    Corridor(mb, -500, x0, -1450, -1150, 400, floor, mb.Material(PassageBrickMat()), true);
}

// ---- the temple hall ---------------------------------------------------------

constexpr double kHallX0 = -2300, kHallX1 = -500, kHallZ0 = -2600, kHallZ1 = -700, kHallHeight = 900;
const double kHallPillarX[] = {-950, -1850};
const double kHallPillarZ[] = {-1050, -1650, -2250};

// What lights the hall: two braziers beside the altar and four wall sconces.
struct Flame {
    Vec3 at;
    double strength, radius;
};
const Flame kHallFlames[] = {
    {{-2200, 330, -1880}, 1.25, 420}, {{-2200, 330, -1420}, 1.25, 420},   // altar braziers on the dais
    {{-1400, 290, -745}, 0.9, 330},   {{-1400, 290, -2555}, 0.9, 330},    // sconces, north and south walls
    {{-545, 290, -950}, 0.8, 300},    {{-545, 290, -1650}, 0.8, 300},     // sconces flanking the doorway
};

// The light a hall surface at p facing n bakes in: a dim warm floor level, each
// flame's glow falling off with distance and turning away, dark corners.
Vec3 HallLight(Vec3 p, Vec3 n) {
    Vec3 c{0.24, 0.18, 0.135};
    for (const Flame& f : kHallFlames) {
        Vec3 d = f.at - p;
        double dist = Length(d);
        double facing = 0.25 + 0.75 * std::max(0.0, Dot(n, d) / std::max(dist, 1.0));
        double q = dist / f.radius;
        c = c + Vec3{1.0, 0.62, 0.34} * (f.strength * facing / (1 + q * q));
    }
    double corner = std::min({p.x - kHallX0, kHallX1 - p.x, p.z - kHallZ0, kHallZ1 - p.z});
    double shade = 0.7 + 0.3 * std::clamp(corner / 220.0, 0.0, 1.0);
    if (n.y < -0.5) shade *= 0.7;                                             // the flames sit low
    if (n.y == 0) shade *= 0.78 + 0.22 * std::clamp(p.y / 140.0, 0.0, 1.0);   // wall feet
    if (n.y > 0.5) {
        // Contact shade around the pillar bases.
        for (double px : kHallPillarX)
            for (double pz : kHallPillarZ) {
                double r = std::max(std::fabs(p.x - px), std::fabs(p.z - pz));
                shade *= 0.65 + 0.35 * std::clamp((r - 90) / 110.0, 0.0, 1.0);
            }
    }
    return c * shade;
}

MaterialDef BakedMat(const char* name, const char* texture) { return Mat(name, 0.2, 0.2, 0.2, texture, 1.0); }

UvFn BakedUv(const BakedSurface& s) {
    return [s](Vec3 p) {
        return std::pair{Dot(p - s.origin, s.U) / Dot(s.U, s.U), Dot(p - s.origin, s.V) / Dot(s.V, s.V)};
    };
}

// A hall surface with its light baked: writes the picture and returns the material.
uint32_t BakeHallSurface(MeshBuilder& mb, const std::string& dist, const char* name, const char* texture,
                         const BakedSurface& s, Vec3 n) {
    Bake(dist + "/Textures/Caverne/" + texture, s, [n](Vec3 p) { return HallLight(p, n); });
    return mb.Material(BakedMat(name, texture));
}

// A standing brazier: a metal stem and bowl with a heap of embers in it.
void Brazier(MeshBuilder& mb, Vec3 base, double stemTop) {
    uint32_t metal = mb.Material(MetalMat()), embers = mb.Material(EmberMat());
    Frustum(mb, base, 0, 20, 34, 26, 8, metal, metal, 64);
    Frustum(mb, base, 20, stemTop, 11, 9, 8, metal, metal, 64);
    Frustum(mb, base, stemTop, stemTop + 45, 20, 46, 10, metal, embers, 64);
    Frustum(mb, base, stemTop + 45, stemTop + 62, 38, 14, 10, embers, embers, 64);
}

// A wall sconce: a bracket and a small bowl of embers, above head height so
// nothing walking meets it. `n` points from the wall into the room.
void Sconce(MeshBuilder& mb, Vec3 fire, Vec3 n) {
    uint32_t metal = mb.Material(MetalMat()), embers = mb.Material(EmberMat());
    Vec3 wall = fire - n * 45;
    Beam(mb, wall + Vec3{0, -90, 0}, fire + Vec3{0, -40, 0} - n * 8, 4, {0, 1, 0}, metal, 64);
    Frustum(mb, {fire.x, 0, fire.z}, fire.y - 45, fire.y - 15, 8, 24, 8, metal, embers, 64);
    Frustum(mb, {fire.x, 0, fire.z}, fire.y - 15, fire.y - 5, 21, 8, 8, embers, embers, 64);
}

void TempleHall(MeshBuilder& mb, const std::string& dist) {
    uint32_t marble = mb.Material(MarbleMat()), wood = mb.Material(WoodMat());
    uint32_t pillar = mb.Material(HallBrickMat());
    const double x0 = kHallX0, x1 = kHallX1, z0 = kHallZ0, z1 = kHallZ1, h = kHallHeight;

    // Floor, ceiling and walls carry their light in their pictures (2 units a texel).
    BakedSurface floorS{{x0, 0, z0}, {x1 - x0, 0, 0}, {0, 0, z1 - z0}, 1024, 1024, FlagstoneTexel, 256};
    uint32_t floorM = BakeHallSurface(mb, dist, "HallFloor", "hallfloor.tga", floorS, {0, 1, 0});
    Patch(mb, floorS.origin, floorS.U, floorS.V, {0, 1, 0}, floorM, BakedUv(floorS), nullptr, 150);
    BakedSurface ceilS{{x0, h, z0}, {x1 - x0, 0, 0}, {0, 0, z1 - z0}, 512, 512, BrickTexel, 256};
    uint32_t ceilM = BakeHallSurface(mb, dist, "HallCeiling", "hallceiling.tga", ceilS, {0, -1, 0});
    Patch(mb, ceilS.origin, ceilS.U, ceilS.V, {0, -1, 0}, ceilM, BakedUv(ceilS), nullptr, 300);
    struct Side {
        const char* name;
        const char* texture;
        double ax, az, bx, bz;
        Vec3 n;
        std::vector<Opening> holes;
    };
    const Side sides[] = {
        {"HallWallEast", "hallwalle.tga", x1, z0, x1, z1, {-1, 0, 0}, {{1150, 1450, 0, 400}}},   // the doorway
        {"HallWallWest", "hallwallw.tga", x0, z0, x0, z1, {1, 0, 0}, {}},
        {"HallWallSouth", "hallwalls.tga", x0, z0, x1, z0, {0, 0, 1}, {}},
        {"HallWallNorth", "hallwalln.tga", x0, z1, x1, z1, {0, 0, -1}, {}},
    };
    for (const Side& w : sides) {
        BakedSurface s{{w.ax, h, w.az}, {w.bx - w.ax, 0, w.bz - w.az}, {0, -h, 0}, 1024, 512, BrickTexel, 256};
        uint32_t m = BakeHallSurface(mb, dist, w.name, w.texture, s, w.n);
        Wall(mb, w.ax, w.az, w.bx, w.bz, 0, h, w.n, w.holes, m, WallStyle::Hewn, 256, 1, BakedUv(s));
    }
    DoorwayFrame(mb, x1, -1, -1450, -1150, 400);
    for (double x : kHallPillarX)
        for (double z : kHallPillarZ) Pillar(mb, x, z, h, pillar, marble);
    for (double z : kHallPillarZ) Box(mb, {x0, 840, z - 30}, {x1, h, z + 30}, wood, 128, 63 & ~8u & ~3u);
    // The dais: two steps of 50 and a platform of 150 against the west wall, the altar on top.
    Stair(mb, -1900, -1, -1950, -1350, 0, 50, 120, 3, 40, true, true, marble, 256);
    Box(mb, {-2270, 150, -1760}, {-2170, 280, -1540}, marble, 128, 63 & ~4u);
    Box(mb, {-2285, 280, -1775}, {-2155, 300, -1525}, marble, 128, 63 & ~4u);
    for (const Flame& f : kHallFlames) {
        if (f.at.x < -2000) Brazier(mb, {f.at.x, 150, f.at.z}, f.at.y - 150 - 100);
        else Sconce(mb, f.at, f.at.x > -600 ? Vec3{-1, 0, 0} : Vec3{0, 0, f.at.z > -1500 ? -1.0 : 1.0});
    }
}

// Trigger and torch meshes hold a few quads at fixed face numbers; the faces in
// between are tiny triangles far below the level where no ray of the game goes.
void Filler(MeshBuilder& mb, uint32_t material, int count) {
    for (int i = 0; i < count; ++i) {
        Vec3 o{-20000.0 + 10 * static_cast<double>(mb.faces.size()), -20000, -20000};
        uint32_t a = mb.AddVertex(o, {0, 1, 0}, 0, 0);
        uint32_t b = mb.AddVertex(o + Vec3{0, 0, 1}, {0, 1, 0}, 0, 1);
        uint32_t c = mb.AddVertex(o + Vec3{1, 0, 0}, {0, 1, 0}, 1, 0);
        mb.AddTriangle(a, b, c, material, {0, 1, 0});
    }
}

// Two triangles (one quad) centred on `centre`, spanning `halfWidth` along `along`
// and the heights y0..y1, facing `facing`.
void ZoneQuad(MeshBuilder& mb, uint32_t material, Vec3 centre, Vec3 along, double halfWidth, double y0, double y1,
              Vec3 facing) {
    Vec3 a = centre + along * -halfWidth, b = centre + along * halfWidth;
    uint32_t q0 = mb.AddVertex({a.x, y0, a.z}, facing, 0, 1);
    uint32_t q1 = mb.AddVertex({b.x, y0, b.z}, facing, 1, 1);
    uint32_t q2 = mb.AddVertex({b.x, y1, b.z}, facing, 1, 0);
    uint32_t q3 = mb.AddVertex({a.x, y1, a.z}, facing, 0, 0);
    mb.AddQuad(q0, q1, q2, q3, material, facing);
}

MaterialDef InvisibleMat() { return Mat("Invisible", 1, 1, 1, ""); }

}   // namespace

// The pit chamber, lit as the temple hall is: no torch reaches it either, and under
// the ambient light alone its ledge and the drop below it were nearly black. Sconces
// on its walls, one over the ledge; its floors, walls, ledge face and ceiling carry
// their light in their pictures, and the stair glows faintly on its own.
constexpr double kPitX0 = -2000, kPitX1 = -560, kPitZ0 = -350, kPitZ1 = 450, kPitFloor = -450, kPitCeiling = 600,
                 kLedgeX = -900;
const Flame kPitFlames[] = {
    {{-730, 290, -305}, 1.3, 420},     // over the ledge, on the south wall
    {{-1450, -160, -305}, 1.0, 420},   // over the pit floor, south wall
    {{-1955, -160, -250}, 1.0, 420},   // the pit's far end, clear of the way along it
    {{-1250, 100, 405}, 0.8, 360},     // above the stair, north wall
};

Vec3 PitLight(Vec3 p, Vec3 n) {
    Vec3 c{0.1, 0.075, 0.06};
    for (const Flame& f : kPitFlames) {
        Vec3 d = f.at - p;
        double dist = Length(d);
        double facing = 0.25 + 0.75 * std::max(0.0, Dot(n, d) / std::max(dist, 1.0));
        double q = dist / f.radius;
        c = c + Vec3{1.0, 0.62, 0.34} * (f.strength * facing / (1 + q * q));
    }
    if (n.y < -0.5) c = c * 0.7;   // the flames sit low
    return c;
}

inline MaterialDef PitStairMat() {
    return Mat("PitStair", 0.9, 0.9, 0.88, "flagstone.tga", 0.3, {1.0, 0.8, 0.62});
}

uint32_t BakePitSurface(MeshBuilder& mb, const std::string& dist, const char* name, const char* texture,
                        const BakedSurface& s, Vec3 n) {
    Bake(dist + "/Textures/Caverne/" + texture, s, [n](Vec3 p) { return PitLight(p, n); });
    return mb.Material(BakedMat(name, texture));
}

void PitChamber(MeshBuilder& mb, const std::string& dist) {
    const double x0 = kPitX0, x1 = kPitX1, z0 = kPitZ0, z1 = kPitZ1, pit = kPitFloor, ceil = kPitCeiling;
    const double ledgeX = kLedgeX, h = ceil - pit;
    struct Side {
        const char* name;
        const char* texture;
        double ax, az, bx, bz;
        Vec3 n;
        std::vector<Opening> holes;
        WallStyle style;
        uint32_t seed;
        int w;
    };
    const Side sides[] = {
        {"PitWallEast", "pitwalle.tga", x1, z0, x1, z1, {-1, 0, 0}, {{270, 570, 0, 400}}, WallStyle::Hewn, 1, 512},
        {"PitWallNorth", "pitwalln.tga", x0, z1, x1, z1, {0, 0, -1}, {}, WallStyle::Hewn, 1, 1024},
        {"PitWallSouth", "pitwalls.tga", x0, z0, x1, z0, {0, 0, 1}, {}, WallStyle::Hewn, 1, 1024},
        {"PitWallWest", "pitwallw.tga", x0, z0, x0, z1, {1, 0, 0}, {}, WallStyle::Rock, 23, 512},
    };
    for (const Side& w : sides) {
        BakedSurface s{{w.ax, ceil, w.az}, {w.bx - w.ax, 0, w.bz - w.az}, {0, -h, 0}, w.w, 512, RockTexel, 320};
        uint32_t m = BakePitSurface(mb, dist, w.name, w.texture, s, w.n);
        Wall(mb, w.ax, w.az, w.bx, w.bz, pit, ceil, w.n, w.holes, m, w.style, 320, w.seed, BakedUv(s));
    }
    BakedSurface floorS{{x0, pit, z0}, {ledgeX - x0, 0, 0}, {0, 0, z1 - z0}, 1024, 512, CaveFloorTexel, 256};
    uint32_t floorM = BakePitSurface(mb, dist, "PitFloor", "pitfloor.tga", floorS, {0, 1, 0});
    Patch(mb, floorS.origin, floorS.U, floorS.V, {0, 1, 0}, floorM, BakedUv(floorS));
    BakedSurface ceilS{{x0, ceil, z0}, {x1 - x0, 0, 0}, {0, 0, z1 - z0}, 1024, 512, RockTexel, 320};
    uint32_t ceilM = BakePitSurface(mb, dist, "PitCeiling", "pitceiling.tga", ceilS, {0, -1, 0});
    const double sag = 90;
    DispFn disp = [=](double a, double b, Vec3 p) {
        double env = std::min(1.0, 4.0 * a * (1 - a)) * std::min(1.0, 4.0 * b * (1 - b));
        return sag * env * (0.6 + 0.4 * Fractal3(p.x / 250, 3, p.z / 250, 5, 3));
    };
    Patch(mb, ceilS.origin, ceilS.U, ceilS.V, {0, -1, 0}, ceilM, BakedUv(ceilS), disp, 110);
    // The ledge: its top at y 0, its face a 450 drop into the pit.
    BakedSurface ledgeS{{ledgeX, 0, z0}, {x1 - ledgeX, 0, 0}, {0, 0, z1 - z0}, 512, 1024, FlagstoneTexel, 256};
    uint32_t ledgeM = BakePitSurface(mb, dist, "PitLedge", "pitledge.tga", ledgeS, {0, 1, 0});
    Patch(mb, ledgeS.origin, ledgeS.U, ledgeS.V, {0, 1, 0}, ledgeM, BakedUv(ledgeS));
    BakedSurface faceS{{ledgeX, 0, z0}, {0, 0, 150 - z0}, {0, pit, 0}, 512, 512, RockTexel, 320};
    uint32_t faceM = BakePitSurface(mb, dist, "PitLedgeFace", "pitface.tga", faceS, {-1, 0, 0});
    Patch(mb, {ledgeX, pit, z0}, {0, 0, 150 - z0}, {0, -pit, 0}, {-1, 0, 0}, faceM, BakedUv(faceS));
    // Eight steps of 56.25 climb from the pit floor to the ledge along the north wall.
    Stair(mb, ledgeX - 8 * 120, +1, 150, z1, pit, 56.25, 120, 8, 0, true, false, mb.Material(PitStairMat()), 256);
    for (const Flame& f : kPitFlames) {
        const Vec3 n = f.at.x < -1900 ? Vec3{1, 0, 0} : Vec3{0, 0, f.at.z > 0 ? -1.0 : 1.0};
        Sconce(mb, f.at, n);
    }
}

// The level and `copies.size()` more of it moved by each offset: a larger level for
// benchmarks, its extra rooms where the player never goes.
void AddCopies(MeshBuilder& level, const std::vector<Vec3>& copies) {
    const size_t vertices = level.vertices.size(), faces = level.faces.size();
    for (const Vec3& offset : copies) {
        const auto base = static_cast<uint32_t>(level.vertices.size());
        for (size_t i = 0; i < vertices; ++i) {
            Vertex v = level.vertices[i];
            v.p = v.p + offset;
            level.vertices.push_back(v);
        }
        for (size_t i = 0; i < faces; ++i) {
            Face f = level.faces[i];
            level.faces.push_back({f.a + base, f.b + base, f.c + base, f.material});
        }
    }
}

void WriteLevel(const std::string& dist, const std::vector<Vec3>& copies) {
    MeshBuilder level;
    StartCave(level);
    PitCorridor(level);
    Gallery(level);
    TempleHall(level, dist);
    PitChamber(level, dist);
    AddCopies(level, copies);
    level.SortFacesByMaterial();
    WriteX(dist + "/Meshes/Tempio/Caverne.x", level, "Caverne");

    MeshBuilder trig;
    uint32_t m = trig.Material(InvisibleMat());
    Filler(trig, m, 4);
    ZoneQuad(trig, m, {-500, 0, -1300}, {0, 0, 1}, 150, 0, 400, {1, 0, 0});   // zone 0, across the doorway
    Filler(trig, m, 10);
    ZoneQuad(trig, m, {-480, 0, 70}, {0, 0, 1}, 150, 0, 400, {1, 0, 0});   // zone 1, in the pit corridor
    WriteX(dist + "/Meshes/Tempio/Trigger/Trigg.x", trig, "Trigg");

    MeshBuilder torches;
    m = torches.Material(InvisibleMat());
    Filler(torches, m, 4);
    Vec3 t0 = kFire0 + kTorchNormal0 * 20;
    ZoneQuad(torches, m, t0, Vec3{0.70710678, 0, -0.70710678}, 130, 100, 360, kTorchNormal0);
    Filler(torches, m, 10);
    Vec3 t1 = kFire1 + kTorchNormal1 * 20;
    ZoneQuad(torches, m, t1, Vec3{0, 0, 1}, 130, 100, 360, kTorchNormal1);
    WriteX(dist + "/Meshes/Tempio/Trigger/TriggLight.x", torches, "TriggLight");
}

}   // namespace content
