// The level's trigger zones and the enemy wave they start.
#include <cmath>
#include "game/enemies/enemies.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "game/world/world.h"

namespace {
constexpr float kTriggerReach = 60.0f;

// Both zone tests take the face index that Intersect reports for the trigger mesh, so renumbering
// that mesh's faces means changing these pairs.
bool IsZone0(int32_t face) { return face == 4 || face == 5; }
bool IsZone1(int32_t face) { return face == 16 || face == 17; }
}   // namespace

// Aims the shared ray by the current move key, stores the hit's distance and face in World, and
// marks a zone reached within range. RunTriggers is called on every update, hit or not, so a wave
// held back earlier still gets its chance.
void UpdateTriggers(Game& g) {
    World& w = g.world;
    const PlayerState& p = g.player;
    w.rayOrigin = {p.playerX, g.bulletTime.bulletTimeActive ? p.playerY : p.playerY - 80.0f, p.playerZ};
    switch (p.moveKey) {
        // Back casts forward too, so walking backwards into a zone never sets it off.
        case MoveCode::Forward:
        case MoveCode::Back: w.rayDirection = {p.lookDeltaX, 0.0f, p.lookDeltaZ}; break;
        case MoveCode::StrafeLeft:
        case MoveCode::StrafeRight: {
            // At yaw 0 the angle is 90 degrees, so strafing left casts along about (0, 0, 1) and
            // right along (0, 0, -1).
            const double a = (p.yaw + 90.0f) * kDegToRad;
            const float sign = p.moveKey == MoveCode::StrafeLeft ? 1.0f : -1.0f;
            w.rayDirection = {sign * static_cast<float>(std::cos(a)), 0.0f,
                              sign * static_cast<float>(std::sin(a))};
            break;
        }
        default: break;   // standing still: the view ray of the torch test is reused
    }
    // Starts false on each call because triggerFaceIndex keeps its old value after a miss, and a
    // stale face must not set off a zone.
    bool near = false;
    if (const Mesh* zones = w.triggerMesh.mesh.get()) {
        IntersectResult r = Intersect(*zones, w.rayOrigin, w.rayDirection);
        if (r.hit) {
            w.triggerDistance = r.distance;
            w.triggerFaceIndex = static_cast<int32_t>(r.faceIndex);
            near = r.distance < kTriggerReach;
        }
    }
    if (near) {
        // Nothing here resets triggerPassed, so the zone fires once; triggerPending is the half
        // that RunTriggers clears.
        if (!w.triggerPassed[0] && IsZone0(w.triggerFaceIndex)) {
            w.triggerPassed[0] = w.triggerPending[0] = true;
        } else if (!w.triggerPassed[1] && IsZone1(w.triggerFaceIndex)) {
            // Recorded only: nothing in the game waits on the second zone.
            w.triggerPassed[1] = w.triggerPending[1] = true;
        }
    }
    RunTriggers(g);
}

void RunTriggers(Game& g) {
    World& w = g.world;
    // With collision off (debug flying) the wave waits until the player lands again.
    if (!w.collisionEnabled || !w.triggerPending[0]) return;
    g.enemies.enemiesActive = false;
    // With the counts at zero SpawnEnemies fills from slot 0, so the wave replaces the enemies
    // present.
    for (EnemyTable& t : g.enemies.kinds) t.enemyCount = 0;
    SpawnEnemies(g, "Bones", -1460, 0, -1950, 1);
    SpawnEnemies(g, "Uriel", -1260, 0, -1150, 1);
    // Left set, this would empty the tables and spawn the wave again on the next call.
    w.triggerPending[0] = false;
}

void SpawnEnemies(Game& g, const std::string& kindName, int32_t x, int16_t y, int32_t z, uint8_t count) {
    for (uint8_t kind = 0; kind < kEnemyKinds; ++kind) {
        if (kindName != EnemyKindName(kind)) continue;
        const EnemyKindInfo& info = KindInfo(kind);
        EnemyTable& t = g.enemies.kinds[kind];
        for (int c = 0; c < count; ++c) {
            // The count doubles as the first free slot, so it goes up only after the slot is
            // filled.
            const uint8_t i = t.enemyCount;
            if (i >= kMaxInstances) return;   // a full table takes no more
            MeshRecord& record = t.instanceMesh[i];
            record.mesh = t.baseMesh.mesh ? t.baseMesh.mesh->Clone() : nullptr;
            record.materialCount = t.baseMesh.materialCount;
            record.materials = t.baseMesh.materials;
            record.textures = t.baseMesh.textures;
            t.instanceKeyframes[i] = t.keyframeTable;

            EnemyInstance& e = t.instances[i];
            e.heading = 0;
            // The height is narrowed to 16 bits: y = 0 gives 200, and y must not exceed 32567 or
            // the sum wraps negative.
            e.position = {static_cast<float>(x), static_cast<float>(static_cast<int16_t>(y + 200)),
                          static_cast<float>(z)};
            e.health = info.spawnHealth;
            e.removed = e.dying = false;
            e.animStart = info.walk.first;
            e.animEnd = info.walk.last;
            e.animOffset = 0;
            e.animBlend = 0;
            e.animReverse = false;
            e.stateTimer = 0;
            g.enemies.hitFlag[kind][i] = false;
            e.sightDistance = 2001.0f;
            t.kindVisible = true;
            t.enemyCount = static_cast<uint8_t>(t.enemyCount + 1);
        }
    }
}
