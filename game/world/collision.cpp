// Wall, floor and torch rays. The eye is a point; short rays against the level
// keep it out of walls, on the floor, and aware of the torch it looks at.
#include <cmath>
#include <limits>
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "game/world/world.h"

namespace {
constexpr float kNoWall = std::numeric_limits<float>::infinity();

// The shared ray (rayOrigin, rayDirection) against `mesh`. The level is meant to be
// closed, but a ray that leaves it (or a level that is not there) finds nothing:
// the distance is then infinite and the face index untouched.
bool CastRay(const Mesh* mesh, Vector3 origin, Vector3 direction, float& distance, int32_t* face) {
    distance = kNoWall;
    if (!mesh) return false;
    IntersectResult r = Intersect(*mesh, origin, direction);
    if (!r.hit) return false;
    distance = r.distance;
    if (face) *face = static_cast<int32_t>(r.faceIndex);
    return true;
}

// A level wall ray from (x, y, z) along (dx, 0, dz); records the face hit.
bool WallRay(Game& g, float x, float y, float z, float dx, float dz, float& distance) {
    World& w = g.world;
    w.rayOrigin = {x, y, z};
    w.rayDirection = {dx, 0.0f, dz};
    return CastRay(w.collisionMesh.get(), w.rayOrigin, w.rayDirection, distance, &w.hitFaceIndex);
}

MeshVertex Corner(const World& w, size_t k) {
    if (k >= w.levelIndices.size()) return MeshVertex{};
    // Read as unsigned so that the whole 16-bit vertex range is addressable.
    size_t v = static_cast<uint16_t>(w.levelIndices[k]);
    return v < w.levelVertices.size() ? w.levelVertices[v] : MeshVertex{};
}

// Fills hitTriangle from the face of the last hit.
void ReadHitTriangle(World& w) {
    size_t f = static_cast<uint32_t>(w.hitFaceIndex);
    for (size_t c = 0; c < 3; ++c) {
        MeshVertex v = Corner(w, 3 * f + c);
        w.hitTriangle[3 * c] = v.x;
        w.hitTriangle[3 * c + 1] = v.y;
        w.hitTriangle[3 * c + 2] = v.z;
    }
}

// Heights outside the 16-bit range saturate instead of wrapping into small drops.
float Saturate16(float v) {
    if (!(v >= -32768.0f)) return -32768.0f;
    return v > 32767.0f ? 32767.0f : v;
}

bool SameRounded(float a, float b, float c) {
    return std::nearbyint(a) == std::nearbyint(b) && std::nearbyint(b) == std::nearbyint(c);
}
bool IsXWall(const World& w) { return SameRounded(w.hitTriangle[0], w.hitTriangle[3], w.hitTriangle[6]); }
bool IsZWall(const World& w) { return SameRounded(w.hitTriangle[2], w.hitTriangle[5], w.hitTriangle[8]); }

void Pushed(Game& g) {
    g.world.blocked = true;
    if (!g.player.walkMode) g.enemies.noiseBonus = 10;
}

// Forward (sign +1) and back (sign -1) share one shape with different thresholds.
void FrontOrRear(Game& g, float y0, float sign, float trigger, float side) {
    World& w = g.world;
    PlayerState& p = g.player;
    const float x = p.playerX, z = p.playerZ;
    const float sx = w.strafeDirX, sz = w.strafeDirZ;
    // A bullet-time dive looks ahead along the way it set off, not where the view turned.
    const BulletTime& bt = g.bulletTime;
    const float ax = bt.bulletTimeActive ? bt.lastMoveDir[0] : p.lookDeltaX;
    const float az = bt.bulletTimeActive ? bt.lastMoveDir[1] : p.lookDeltaZ;
    const float dx = sign * ax, dz = sign * az;
    WallRay(g, x, y0, z, sx, sz, w.rayDistance[1]);
    WallRay(g, x, y0, z, -sx, -sz, w.rayDistance[2]);
    WallRay(g, x + 20.0f * sx, y0, z + 20.0f * sz, dx, dz, w.rayDistance[0]);
    // hitTriangle belongs to the second front ray; when it found nothing, the face
    // is neither an x-wall nor a z-wall and both components are pushed.
    bool faceKnown = WallRay(g, x - 20.0f * sx, y0, z - 20.0f * sz, dx, dz, w.rayDistance[3]);
    if (faceKnown) ReadHitTriangle(w);
    if (!(w.rayDistance[0] < trigger || w.rayDistance[3] < trigger)) return;
    const float push = p.walkMode ? 4.0f : 12.0f;
    const bool open = w.rayDistance[1] >= side && w.rayDistance[2] >= side;
    if (open && faceKnown && IsXWall(w)) {
        p.playerX -= sign * push * p.lookDeltaX;
    } else if (open && faceKnown && IsZWall(w)) {
        p.playerZ -= sign * push * p.lookDeltaZ;
    } else {
        p.playerX -= sign * push * p.lookDeltaX;
        p.playerZ -= sign * push * p.lookDeltaZ;
    }
    Pushed(g);
}

void Standing(Game& g, float y0) {
    World& w = g.world;
    PlayerState& p = g.player;
    const float x = p.playerX, z = p.playerZ;
    WallRay(g, x, y0, z, w.strafeDirX, w.strafeDirZ, w.rayDistance[1]);
    WallRay(g, x, y0, z, -w.strafeDirX, -w.strafeDirZ, w.rayDistance[2]);
    if (w.rayDistance[1] < 40 && w.rayDistance[2] < 40) return;   // narrow passage
    if (p.lastMoveKey == MoveCode::Back) return;
    if (!WallRay(g, x, y0, z, p.lookDeltaX, p.lookDeltaZ, w.rayDistance[0])) return;
    ReadHitTriangle(w);
    if (!(w.rayDistance[0] < 40)) return;
    if (IsXWall(w)) {
        p.playerX -= 12.0f * p.lookDeltaX;
        w.blocked = true;
    } else if (IsZWall(w)) {
        p.playerZ -= 12.0f * p.lookDeltaZ;
        w.blocked = true;
    }
}

void Strafe(Game& g, float y0, float sign) {
    World& w = g.world;
    PlayerState& p = g.player;
    WallRay(g, p.playerX, y0, p.playerZ, sign * w.strafeDirX, sign * w.strafeDirZ, w.rayDistance[0]);
    if (!(w.rayDistance[0] < 50)) return;
    const float q = p.walkMode ? 4.0f : 8.0f;
    p.playerX -= sign * q * w.strafeDirX;
    p.playerZ -= sign * q * w.strafeDirZ;
    Pushed(g);
}
}   // namespace

void UpdateStrafeDirection(Game& g) {
    double a = (g.player.yaw + 90.0f) * kDegToRad;
    g.world.strafeDirX = static_cast<float>(std::cos(a));
    g.world.strafeDirZ = static_cast<float>(std::sin(a));
}

void MoveAgainstWalls(Game& g) {
    if (!g.world.collisionEnabled) return;
    UpdateStrafeDirection(g);
    // Diving, the eye skims the floor, so the rays start at its height.
    const float y0 = g.bulletTime.bulletTimeActive ? g.player.playerY : g.player.playerY - 80.0f;
    switch (g.player.moveKey) {
        case MoveCode::Forward: FrontOrRear(g, y0, 1.0f, 60.0f, 30.0f); break;
        case MoveCode::None: Standing(g, y0); break;
        case MoveCode::Back: FrontOrRear(g, y0, -1.0f, 100.0f, 80.0f); break;
        case MoveCode::StrafeLeft: Strafe(g, y0, 1.0f); break;
        case MoveCode::StrafeRight: Strafe(g, y0, -1.0f); break;
        default: break;
    }
}

void FollowFloor(Game& g) {
    World& w = g.world;
    PlayerState& p = g.player;
    if (!p.onGround) return;
    const float remembered = Saturate16(std::nearbyint(w.floorY));
    w.rayOrigin = {p.playerX, p.playerY, p.playerZ};
    w.rayDirection = {0.0f, -1.0f, 0.0f};
    float distance = 0;
    // Nothing below the eye: no floor to follow, so the eye stays where it is.
    if (!CastRay(w.collisionMesh.get(), w.rayOrigin, w.rayDirection, distance, &w.hitFaceIndex)) return;
    w.floorY = p.playerY - distance;
    w.fallHeight = static_cast<int16_t>(Saturate16(std::nearbyint(std::fabs(w.floorY - remembered))));
    // A bullet-time dive glides 20 above the floor and never falls off a ledge. Only
    // once it has begun: the step that picks the dive's direction still stands at 200,
    // so the dive rises from standing height.
    if (g.bulletTime.bulletTimeActive && g.bulletTime.diveFrame > 0) {
        p.falling = false;
        p.playerY = w.floorY + 20.0f;
        p.lookTargetY = p.lookHeightOffset + p.playerY;
        return;
    }
    if (w.fallHeight > 240 || w.fallHeight > p.fatalFallHeight) {
        p.falling = true;
        return;
    }
    p.falling = false;
    p.playerY = w.floorY + 200.0f;
    p.lookTargetY = p.lookHeightOffset + p.playerY;
}

void AimAtTorch(Game& g) {
    World& w = g.world;
    PlayerState& p = g.player;
    w.rayOrigin = {p.playerX, p.playerY, p.playerZ};
    w.rayDirection = {p.lookDeltaX, p.lookTargetY - p.playerY, p.lookDeltaZ};
    float distance = 0;
    int32_t face = 0;
    if (!CastRay(w.triggerLightMesh.mesh.get(), w.rayOrigin, w.rayDirection, distance, &face) || distance == 0 ||
        distance >= 200) {
        w.lookingAtTorch = false;
        return;
    }
    if (face == 4 || face == 5) {
        w.lookingAtTorch = true;
        w.aimedTorch = 0;
    } else if (face == 16 || face == 17) {
        w.lookingAtTorch = true;
        w.aimedTorch = 1;
    }
}
