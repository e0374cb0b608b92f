// Bullets in flight, their hits, and the tracer that shows the line of the last shot.
#include <cmath>
#include "game/combat/combat.h"
#include "game/enemies/enemies.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"

namespace {

// Fired bullets live in fixed slots of g.bullets. SpawnBullet fills a slot, and UpdateBullets,
// while an enemy is live, tests each occupied one with rays before stepping it along its stored
// direction. A hit goes through ApplyBulletHit, which takes health and frees the slot. The tracer
// is separate and decides no hits: LaunchTracer places its vertices and stores its direction,
// which MoveTracer then relies on. Both share one step and divisor, so they slow down together.
constexpr float kBulletStep = 80.0f;
// Counted in direction lengths like the step, and longer than it, so successive tests overlap: a
// target 130 lengths off is out of range, then 50 off after a step of 80, and is hit.
constexpr float kHitRange = 100.0f;
constexpr float kTracerLimit = 9999999.0f;

// Bullet time stretches every step by the same divisor.
double StepDivisor(const Game& g) { return g.bulletTime.bulletTimeSlowdown / 11.0 + 1.0; }

// An exact zero position marks a free slot, which is what ClearBullet writes.
bool IsEmpty(const Vector3& p) { return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f; }

Vector3 Direction(const Bullets& b, int i) {
    return {b.bulletDirX[i], b.bulletLookY[i] - b.bulletEyeY[i], b.bulletDirZ[i]};
}

// The distance along the ray in direction lengths; a ray that finds nothing is 0,
// which callers must read as "ends here".
float Cast(Game& g, const Mesh* mesh, const Vector3& origin, const Vector3& dir) {
    World& w = g.world;
    w.rayOrigin = origin;
    w.rayDirection = dir;
    if (!mesh) return 0.0f;
    IntersectResult r = Intersect(*mesh, origin, dir);
    // Index 0 means either a miss or face 0, so it cannot tell a hit by itself; without a mesh the
    // previous index stays.
    w.hitFaceIndex = r.hit ? static_cast<int32_t>(r.faceIndex) : 0;
    return r.hit ? r.distance : 0.0f;
}

bool AnyLiveEnemy(const Game& g) {
    for (const EnemyTable& t : g.enemies.kinds)
        for (int j = 0; j < t.enemyCount && j < kMaxInstances; ++j)
            if (!t.instances[j].removed) return true;
    return false;
}

// Tests slot i against the level, then each live enemy in table order; true when the
// bullet ended or hit.
bool TestSlot(Game& g, int i) {
    Bullets& b = g.bullets;
    const Vector3 origin = b.bulletPos[i];
    const Vector3 dir = Direction(b, i);
    // The level ray gives the same answer for every enemy, so it is cast once.
    b.bulletLevelDistance = Cast(g, g.world.collisionMesh.get(), origin, dir);
    // A miss comes back as 0 and passes this test too, so a bullet with no level ahead of it is
    // cleared.
    if (b.bulletLevelDistance < kHitRange) {
        ClearBullet(g, i);
        return true;
    }
    for (uint8_t kind : {EnemyKind::Uriel, EnemyKind::Head, EnemyKind::Bones}) {
        const EnemyTable& t = g.enemies.kinds[kind];
        for (int j = 0; j < t.enemyCount && j < kMaxInstances; ++j) {
            if (t.instances[j].removed) continue;
            b.bulletEnemyDistance = Cast(g, t.instanceMesh[j].mesh.get(), origin, dir);
            // Here 0 has to be excluded, or every enemy the ray misses would count as hit.
            if (b.bulletEnemyDistance < kHitRange && b.bulletEnemyDistance != 0.0f) {
                ApplyBulletHit(g, static_cast<uint8_t>(j), kind, i);
                b.bulletEnemyDistance = 0;
                return true;
            }
        }
    }
    return false;
}

}   // namespace

void ClearBullet(Game& g, int slot) {
    Bullets& b = g.bullets;
    b.bulletPos[slot] = {0, 0, 0};
    // The direction is zeroed too, because UpdateBullets also steps free slots while no enemy is
    // live; a zero direction keeps them at the origin and so still free.
    b.bulletDirX[slot] = b.bulletLookY[slot] = b.bulletDirZ[slot] = b.bulletEyeY[slot] = 0;
}

void SpawnBullet(Game& g) {
    Bullets& b = g.bullets;
    const PlayerState& p = g.player;
    const uint8_t s = b.bulletRingIndex;
    b.bulletPos[s] = {p.playerX, p.playerY, p.playerZ};
    b.bulletDirX[s] = p.lookDeltaX;
    b.bulletLookY[s] = p.lookTargetY;
    b.bulletDirZ[s] = p.lookDeltaZ;
    // The eye height is kept from the moment of the shot, so later moves of the player do not bend
    // the flight: a look target of 201 over an eye at 200 stays a rise of 1.
    b.bulletEyeY[s] = p.playerY;
    b.bulletRingIndex = static_cast<uint8_t>(b.bulletRingIndex + 1);
    // The ring covers slots 0 to 3, so a fifth shot overwrites slot 0 even if that bullet is still
    // flying.
    if (b.bulletRingIndex >= 4) b.bulletRingIndex = 0;
}

void UpdateBullets(Game& g) {
    Bullets& b = g.bullets;
    // With nobody to hit no ray is cast at all: bullets fly through walls until their
    // slot is reused.
    const bool enemies = AnyLiveEnemy(g);
    // A slowdown of 33 gives a divisor of 4 and a step of 20 instead of 80.
    const double step = kBulletStep / StepDivisor(g);
    for (int i = 0; i < 8; ++i) {
        // The test comes before the move, so a target within range is hit rather than stepped
        // over; a slot just cleared must not be stepped.
        if (enemies && (IsEmpty(b.bulletPos[i]) || TestSlot(g, i))) continue;
        const Vector3 d = Direction(b, i);
        Vector3& p = b.bulletPos[i];
        p.x = static_cast<float>(p.x + d.x * step);
        p.y = static_cast<float>(p.y + d.y * step);
        p.z = static_cast<float>(p.z + d.z * step);
    }
}

void ApplyBulletHit(Game& g, uint8_t instance, uint8_t kind, int slot) {
    const Weapons& w = g.weapons;
    EnemyInstance& e = g.enemies.kinds[kind].instances[instance];
    int damage = slot <= 3 ? w.bulletDamage : w.secondaryBulletDamage;
    if (g.bulletTime.bulletTimeActive) damage *= 2;
    e.health = static_cast<int16_t>(e.health - damage);
    // Exactly 0 is death as well: 48 damage on 48 health starts it, while on 49 it only sets the
    // hit flag.
    if (e.health <= 0) StartDeath(g, kind, instance);
    else g.enemies.hitFlag[kind][instance] = true;
    ClearBullet(g, slot);
}

void LaunchTracer(Game& g) {
    Bullets& b = g.bullets;
    World& w = g.world;
    const PlayerState& p = g.player;
    b.tracerOrigin[0] = p.playerX - 2.0f * p.lookDeltaX;
    b.tracerOrigin[1] = p.playerZ - 2.0f * p.lookDeltaZ;
    b.tracerOrigin[2] = p.playerY;
    b.tracerDir[0] = p.lookDeltaX;
    b.tracerDir[1] = p.lookDeltaZ;
    b.tracerDir[2] = p.lookTargetY;
    const MeshPtr& copy = w.bulletMeshCopy.mesh;
    const MeshPtr& drawn = w.bulletMesh.mesh;
    if (!copy || !drawn) return;
    const uint32_t n = drawn->GetNumVertices();
    if (w.bulletVertices.size() < static_cast<size_t>(n) + 1 || copy->GetNumVertices() < n) return;
    // Each launch starts again from the unmoved copy, so offsets of earlier shots do not add up in
    // the drawn mesh.
    copy->ReadVertices(w.bulletVertices.data(), 0, n * sizeof(MeshVertex));
    // Moved to the right of the eye and a little below it, not turned.
    const double side = (p.yaw + 90.0) * kDegToRad;
    // At yaw 0 the angle is 90 degrees, so x barely changes and z drops by about 0.8.
    const float dx = static_cast<float>(-0.8 * std::cos(side) + b.tracerOrigin[0]);
    const float dy = b.tracerOrigin[2] - 0.5f;
    const float dz = static_cast<float>(-0.8 * std::sin(side) + b.tracerOrigin[1]);
    // The loop includes record n, hence the size check for n + 1 above; only n records are written
    // to the mesh.
    for (uint32_t i = 0; i <= n; ++i) {
        MeshVertex& v = w.bulletVertices[i];
        v.x += dx;
        v.y += dy;
        v.z += dz;
    }
    drawn->WriteVertices(w.bulletVertices.data(), 0, n * sizeof(MeshVertex));
}

void MoveTracer(Game& g) {
    Bullets& b = g.bullets;
    World& w = g.world;
    const MeshPtr& drawn = w.bulletMesh.mesh;
    if (!drawn || w.bulletVertices.empty()) return;
    const MeshVertex& lead = w.bulletVertices[0];
    // One vertex can speak for all, since they shift equally; past the limit the tracer stays put
    // until the next launch.
    if (std::fabs(lead.x) > kTracerLimit || std::fabs(lead.z) > kTracerLimit || std::fabs(lead.y) > kTracerLimit)
        return;
    const double div = StepDivisor(g);
    const float dx = static_cast<float>(b.tracerDir[0] * kBulletStep / div);
    const float dy = static_cast<float>((b.tracerDir[2] - b.tracerOrigin[2]) * kBulletStep / div);
    const float dz = static_cast<float>(b.tracerDir[1] * kBulletStep / div);
    for (MeshVertex& v : w.bulletVertices) {
        v.x += dx;
        v.y += dy;
        v.z += dz;
    }
    const size_t n = drawn->GetNumVertices();
    if (w.bulletVertices.size() > n) drawn->WriteVertices(w.bulletVertices.data(), 0, n * sizeof(MeshVertex));
}
