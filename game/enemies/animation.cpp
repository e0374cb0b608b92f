// Keyframe playback: blend the clip, step along the heading, stand on the floor,
// turn and place the vertices, and hand them to the instance's mesh.
#include <algorithm>
#include <cmath>
#include "game/enemies/enemies.h"
#include "game/frame/bindings.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"

namespace {
// The offset as the kind stores it: 16 bits for Head and Bones, 32 for Uriel.
int32_t StoredOffset(const EnemyKindInfo& info, int32_t offset) {
    return info.narrowClipFields ? static_cast<int16_t>(offset) : offset;
}

// Head and Bones hold their clip bounds in bytes, so the span wraps modulo 256.
int32_t ClipSpan(const EnemyKindInfo& info, const EnemyInstance& e) {
    const int32_t span = e.animEnd - e.animStart;
    return info.narrowClipFields ? static_cast<uint8_t>(span) : span;
}

// Keyframe f = animStart + animOffset into `current` and f + 1 into `next`. A clip change
// keeps the old offset, so f + 1 can lie past the last stored keyframe; the fetch then
// holds the last stored keyframe in both instead of reading beyond the file's frames.
void FetchKeyframes(Game& g, const EnemyTable& t, uint8_t index, const EnemyInstance& e, int32_t n,
                    std::vector<MeshVertex>& current, std::vector<MeshVertex>& next) {
    const std::vector<MeshVertex>& store = t.instanceKeyframes[index];
    const int64_t length = int64_t(n) + 1;
    const int64_t frames = std::min<int64_t>(t.keyframeRecordCount, int64_t(store.size())) / length;
    const int64_t f = int64_t(e.animStart) + e.animOffset;
    if (f >= 0 && f + 1 < frames) {
        g.kernels->AVFGet(e.animStart, e.animOffset, n, store.data(), current.data(), next.data());
        return;
    }
    if (frames == 0) {   // nothing stored: the pose stays collapsed at the origin
        std::fill(current.begin(), current.end(), MeshVertex{});
        std::fill(next.begin(), next.end(), MeshVertex{});
        return;
    }
    const int64_t held = std::clamp<int64_t>(f, 0, frames - 1);
    std::copy_n(store.begin() + held * length, length, current.begin());
    std::copy_n(store.begin() + held * length, length, next.begin());
}

// True when a step to (x, z) ends closer to the player than `standOff` and closer than
// the instance stands now: a step that leaves or keeps the distance is always taken.
bool Crowds(const PlayerState& p, const Vector3& from, float x, float z, double standOff) {
    if (!(standOff > 0)) return false;
    const double now = std::hypot(double(p.playerX) - from.x, double(p.playerZ) - from.z);
    const double after = std::hypot(double(p.playerX) - x, double(p.playerZ) - z);
    return after < standOff && after < now;
}
}   // namespace

void AnimateEnemy(Game& g, uint8_t kind, uint8_t index, int16_t speed, float blendStep, double standOff) {
    if (kind >= kEnemyKinds || index >= kMaxInstances) return;
    // Bullet time: a fifth of the animation and one unit of ground per frame.
    if (g.bulletTime.bulletTimeActive) {
        blendStep /= 5.0f;
        speed = 1;
    }
    EnemyTables& s = g.enemies;
    EnemyTable& t = s.kinds[kind];
    EnemyInstance& e = t.instances[index];
    const EnemyKindInfo& info = KindInfo(kind);
    // A removed instance has no mesh left to animate.
    if (!t.instanceMesh[index].mesh) return;
    const int32_t n = static_cast<int32_t>(t.instanceMesh[index].mesh->GetNumVertices());
    const size_t records = size_t(n) + 1;
    s.currentFrame.resize(records);
    s.nextFrame.resize(records);
    s.blendedFrame.resize(records);
    // The blend fills records 0..n-1; the last one starts from zero as if made afresh.
    s.blendedFrame[n] = MeshVertex{};
    MeshVertex* current = s.currentFrame.data();
    MeshVertex* next = s.nextFrame.data();
    MeshVertex* blended = s.blendedFrame.data();

    FetchKeyframes(g, t, index, e, n, s.currentFrame, s.nextFrame);
    e.animBlend += blendStep;
    if (!e.animReverse) {
        g.kernels->Lerping(current, next, blended, e.animBlend, n);
        if (e.animBlend > 1.0f) {   // exactly 1 does not step
            e.animBlend = 0;
            e.animOffset = StoredOffset(info, e.animOffset + 1);
        }
        if (e.animOffset >= ClipSpan(info, e)) {
            e.animReverse = true;
            e.animOffset = StoredOffset(info, e.animOffset - 1);
        }
    }
    if (e.animReverse) {
        g.kernels->Lerping(next, current, blended, e.animBlend, n);
        if (e.animBlend > 1.0f) {
            e.animBlend = 0;
            e.animOffset = StoredOffset(info, e.animOffset - 1);
        }
        if (e.animOffset < 0) {
            e.animReverse = false;
            e.animOffset = 0;
        }
    }

    // 3.14/180 puts the step 0.0016 rad off the heading the rays use.
    const double a = static_cast<float>(e.heading + 180.0f) * kDegToRad;
    const float stepX = static_cast<float>(e.position.x - std::cos(a) * speed);
    const float stepZ = static_cast<float>(e.position.z - std::sin(a) * speed);
    if (!Crowds(g.player, e.position, stepX, stepZ, standOff)) {
        e.position.x = stepX;
        e.position.z = stepZ;
    }
    const float floor = SnapToFloor(g, e.position, info.name, index);

    g.kernels->RotN(blended, blended, &e.position, floor, e.heading, n);
    // A fall out of the level has just released the mesh.
    if (const MeshPtr& mesh = t.instanceMesh[index].mesh)
        mesh->WriteVertices(blended, 0, size_t(n) * sizeof(MeshVertex));
}

float SnapToFloor(Game& g, Vector3& position, const char* kindName, uint8_t index) {
    EnemyTables& s = g.enemies;
    // One probe variable for every call: a ray that finds no floor leaves the floor
    // height of the previous call in it, and that is taken as the distance.
    if (const Mesh* level = g.world.collisionMesh.get()) {
        IntersectResult r = Intersect(*level, position, Vector3{0.0f, -1.0f, 0.0f});
        if (r.hit) s.floorProbeDistance = r.distance;
    }
    const float floor = position.y - s.floorProbeDistance;
    s.floorProbeDistance = floor;
    const float oldY = position.y;
    position.y = floor + 200.0f;
    if (oldY - (floor + 200.0f) > 600.0f) RemoveEnemy(g, kindName, index);
    return floor;
}
