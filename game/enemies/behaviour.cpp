// Alert level, wandering, chasing, strikes.
#include <cmath>
#include "game/enemies/enemies.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"

namespace {
constexpr uint8_t kKinds[] = {EnemyKind::Uriel, EnemyKind::Head, EnemyKind::Bones};

// How near a hunting enemy walks up to the player. The demo figures reach at most 92
// units forward of their position at the eye's height (Bones' arms; Uriel 67, Head
// 42), so from here the eye stays outside the mesh, and every strike still lands: the
// reach is 110 for Head and Bones, 130 for Uriel.
constexpr double kStandOff = 100;

// Both limits are tested because enemyCount is not trusted to stay within the instance array. The
// removed flag is read as each slot is reached, so a callback may remove enemies during the walk:
// slots are flagged, not erased.
template <typename Fn>
void ForEachLive(Game& g, Fn fn) {
    for (uint8_t kind : kKinds) {
        EnemyTable& t = g.enemies.kinds[kind];
        for (uint8_t i = 0; i < t.enemyCount && i < kMaxInstances; ++i)
            if (!t.instances[i].removed) fn(kind, i, t.instances[i]);
    }
}

// Horizontal distance rounded the game's way (halves to even).
double RoundedDistance(double dx, double dz) { return std::nearbyint(std::sqrt(dx * dx + dz * dz)); }

// The forward direction of the sight and wall rays: the heading through 3.14/180.
Vector3 Forward(float heading) {
    const double a = heading * kDegToRad;
    return {static_cast<float>(std::cos(a)), 0.0f, static_cast<float>(std::sin(a))};
}

// Casts from `origin` along `heading` and writes `distance` only on a hit.
void CastInto(const Mesh* mesh, const Vector3& origin, float heading, float& distance) {
    if (!mesh) return;
    IntersectResult r = Intersect(*mesh, origin, Forward(heading));
    // A miss leaves the previous distance in place. UpdateEnemies depends on this, since it reads
    // an unchanged distance as "player not seen".
    if (r.hit) distance = r.distance;
}

// Playback offset, blend and direction carry over from the old clip, so the offset may lie outside
// the new one; FetchKeyframes holds a stored keyframe when that runs past the end.
void SetClip(EnemyInstance& e, const Clip& c) {
    e.animStart = c.first;
    e.animEnd = c.last;
}

// The distance part: returns true when the sine test settles the level at 90.
bool DistanceBands(Game& g) {
    // Enemies can raise the level here but not lower it, so the nearest band wins whatever the
    // order. The limits are strict on a rounded distance: exactly 200, 600 or 2000 falls in no
    // band.
    EnemyTables& s = g.enemies;
    const PlayerState& p = g.player;
    bool settled = false;
    for (uint8_t kind : kKinds) {
        EnemyTable& t = s.kinds[kind];
        for (uint8_t i = 0; i < t.enemyCount && i < kMaxInstances && !settled; ++i) {
            const EnemyInstance& e = t.instances[i];
            if (e.removed || (e.position.x == 0 && e.position.z == 0)) continue;
            const uint8_t level = s.alertLevel;
            const double d = RoundedDistance(double(p.playerX) - e.position.x, double(p.playerZ) - e.position.z);
            if (d > 0 && d < 200 && level < 100) s.alertLevel = 100;
            if (d > 200 && d < 600 && level < 60) {
                // Facing each other (or turned the same way across the line): seen at once.
                const double sines = std::sin(e.heading * kDegToRad) + std::sin(p.yaw * kDegToRad);
                // Comparing sines alone accepts two cases: an enemy heading of 30 passes with a
                // player yaw of 210 and also with 330. Once the level has reached 60, later
                // enemies skip this test.
                if (sines > -0.1 && sines < 0.1) {
                    s.alertLevel = 90;
                    settled = true;
                    continue;
                }
                s.alertLevel = 60;
            }
            if (d > 600 && d < 2000 && level < 30) s.alertLevel = 30;
            if (d > 2000 && d < 3000 && level < 5) s.alertLevel = 5;
        }
        if (settled) break;
    }
    return settled;
}

// Each burning torch light adds only when it reaches a closer band than every earlier one.
void LightBands(Game& g) {
    EnemyTables& s = g.enemies;
    const PlayerState& p = g.player;
    uint8_t best = 0;
    for (int j = 0; j <= 4; ++j) {
        if (p.torchOut[j]) continue;
        const Vector3& l = g.engine.lights[j].position;
        const double d = RoundedDistance(double(p.playerX) - l.x, double(p.playerZ) - l.z);
        auto add = [&](uint8_t amount) {
            best = amount;
            s.alertLevel = static_cast<uint8_t>(s.alertLevel + amount);
        };
        if (d > 0 && d < 200 && best < 30) add(30);
        if (d > 200 && d < 600 && best < 10) add(10);
        if (d > 600 && d < 2000 && best < 5) add(5);
    }
}
}   // namespace

// With no enemies at all this is true, as 0 equals 0.
bool AllEnemiesRemoved(const Game& g) {
    int counted = 0, removed = 0;
    for (const EnemyTable& t : g.enemies.kinds) {
        counted += t.enemyCount;
        for (int i = 0; i < t.enemyCount && i < kMaxInstances; ++i) removed += t.instances[i].removed ? 1 : 0;
    }
    return removed == counted;
}

// Once enemies are active the level is pinned at 100 until the last one is removed; otherwise it
// is rebuilt from zero on each call.
void UpdateAlertLevel(Game& g) {
    EnemyTables& s = g.enemies;
    if (!AllEnemiesRemoved(g) && s.enemiesActive) {
        s.alertLevel = 100;
    } else {
        s.alertLevel = 0;
        if (!DistanceBands(g)) LightBands(g);
    }
    // Bands give at most 100 and torches 45, so a shot's noise of 100 makes 245, which still fits
    // the byte. Larger amounts would wrap.
    s.alertLevel = static_cast<uint8_t>(s.alertLevel + s.noiseBonus);
    // A shot wakes the enemies by itself, an empty click's 10 does not. An enemy at 400 gives 60,
    // and a torch at 100 lifts that to 90, which does.
    if (s.alertLevel > 80) s.enemiesActive = true;
    s.noiseBonus = 0;
}

void EnemyAttacks(Game& g) {
    if (!g.enemies.enemiesActive) {
        WanderEnemies(g);
        return;
    }
    const int32_t period = g.weapons.difficulty + 10;
    if (period == 0 || g.frame.framesThisSecond % period != 0 || g.player.playerHealth <= 0) return;
    PlayerState& p = g.player;
    ForEachLive(g, [&](uint8_t kind, uint8_t, EnemyInstance& e) {
        const EnemyKindInfo& info = KindInfo(kind);
        const double dz = double(p.playerZ) - e.position.z, dx = double(p.playerX) - e.position.x;
        const double d = std::sqrt(dz * dz + dx * dx);
        if (d > 0 && d < info.reachHorizontal &&
            std::fabs(double(p.playerY) - e.position.y) < info.reachVertical) {
            p.playerHealth = static_cast<int16_t>(p.playerHealth - info.strikeDamage);
            // A strike is felt as a hard landing is, or nothing on screen says it landed.
            if (info.strikeDamage > 0) DrawDamageFlash(g);
        }
    });
}

void WanderEnemies(Game& g) {
    ForEachLive(g, [&](uint8_t kind, uint8_t i, EnemyInstance&) { AnimateEnemy(g, kind, i, 2, 0.15f); });
    EnemyTables& s = g.enemies;
    s.wanderTimer = static_cast<uint8_t>(s.wanderTimer + 1);
    // Starting from zero, the turn comes on the 31st call.
    if (s.wanderTimer > 30) {
        // Every instance of every kind turns together, removed ones included.
        for (EnemyTable& t : s.kinds)
            for (EnemyInstance& e : t.instances) e.heading += 90.0f;
        s.wanderTimer = 0;
    }
}

// The heading is changed through the reference as well as returned. avoidDistance is shared by all
// enemies, so a ray that hits nothing is judged by the last distance stored, perhaps another
// enemy's. Four quarter turns end at the starting direction, which bounds the search.
float AvoidWalls(Game& g, Vector3& position, float& heading) {
    EnemyTables& s = g.enemies;
    const Mesh* level = g.world.collisionMesh.get();
    CastInto(level, position, heading, s.avoidDistance);
    if (s.avoidDistance < 200)
        for (int k = 0; k < 4 && s.avoidDistance <= 200; ++k) {
            heading += 90.0f;
            CastInto(level, position, heading, s.avoidDistance);
        }
    return heading;
}

void UpdateEnemies(Game& g) {
    EnemyTables& s = g.enemies;
    const Mesh* body = g.world.meMesh.mesh.get();
    for (uint8_t kind : kKinds) {
        EnemyTable& t = s.kinds[kind];
        const EnemyKindInfo& info = KindInfo(kind);
        for (uint8_t i = 0; i < t.enemyCount && i < kMaxInstances; ++i) {
            EnemyInstance& e = t.instances[i];
            if (e.removed) continue;
            auto eye = [&] { return Vector3{e.position.x, e.position.y - info.sightRayDrop, e.position.z}; };
            const float old = e.sightDistance;
            CastInto(body, eye(), e.heading, e.sightDistance);
            if (s.enemyRangeLimit < e.sightDistance) RemoveEnemy(g, info.name, i);
            // The same distance as last time counts as not seeing the player: turn and look again.
            for (int k = 0; k < 36 && e.sightDistance == old; ++k) {
                e.heading += 10.0f;
                // The skeleton's quirk: a heading past 360 collapses to a turn count.
                if (info.roundsSearchHeading && e.heading > 360.0f) e.heading = std::nearbyint(e.heading / 360.0f);
                CastInto(body, eye(), e.heading, e.sightDistance);
            }
            if (e.dying) {
                e.stateTimer = static_cast<int16_t>(e.stateTimer + 1);
                if (e.stateTimer > info.dyingFrames) {
                    e.removed = true;
                    RemoveEnemy(g, info.name, i);
                }
                AnimateEnemy(g, kind, i, 0, 0.15f);
            } else if (s.hitFlag[kind][i]) {
                StartHitClip(g, kind, i);
                e.stateTimer = static_cast<int16_t>(e.stateTimer + 1);
                if (e.stateTimer > 10) {
                    s.hitFlag[kind][i] = false;
                    SetClip(e, info.walk);
                    e.stateTimer = 0;
                }
                AnimateEnemy(g, kind, i, -2, 0.005f);
            } else {
                e.heading = AvoidWalls(g, e.position, e.heading);
                AnimateEnemy(g, kind, i, info.alertSpeed, info.alertBlendStep, kStandOff);
            }
        }
    }
}

void StartHitClip(Game& g, uint8_t kind, uint8_t index) {
    if (kind >= kEnemyKinds || index >= kMaxInstances) return;
    SetClip(g.enemies.kinds[kind].instances[index], KindInfo(kind).hit);
}

// The enemy stays in place while UpdateEnemies counts past dyingFrames. stateTimer is not reset
// here, so frames already counted for a hit shorten the death.
void StartDeath(Game& g, uint8_t kind, uint8_t index) {
    if (kind >= kEnemyKinds || index >= kMaxInstances) return;
    EnemyInstance& e = g.enemies.kinds[kind].instances[index];
    SetClip(e, KindInfo(kind).death);
    e.dying = true;
}

// The slot and enemyCount are kept, because AllEnemiesRemoved compares flags with that count.
// Repeating the call on a removed enemy does no harm.
void RemoveEnemy(Game& g, const std::string& kindName, uint8_t index) {
    if (index >= kMaxInstances) return;
    for (uint8_t kind : kKinds) {
        if (kindName != EnemyKindName(kind)) continue;
        EnemyTable& t = g.enemies.kinds[kind];
        EnemyInstance& e = t.instances[index];
        t.instanceMesh[index].mesh.reset();
        e.position = Vector3{};
        e.sightDistance = 0;
        e.removed = true;
    }
    if (AllEnemiesRemoved(g)) g.enemies.alertLevel = 0;
}
