// Bullet time: a slow-motion dive in the direction of the last movement key.
#include <cmath>
#include "game/combat/combat.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "game/world/world.h"
#include "platform/gfx/maths.h"

namespace {

struct Dive {
    float dx, dz;
    Vector3 up;
};

// Works from the yaw or look direction saved in the dive's first frame, so turning the view later
// does not bend the path. At yaw 0 the side angle is 90 degrees: a left dive goes along +z, a
// right dive along -z. Keys other than the three named dive backwards.
Dive DiveFor(const Game& g, uint8_t moveKey) {
    const BulletTime& b = g.bulletTime;
    const double side = (b.diveYaw + 90.0) * kDegToRad;
    const float sx = static_cast<float>(std::cos(side)), sz = static_cast<float>(std::sin(side));
    switch (moveKey) {
        case MoveCode::StrafeLeft: return {sx, sz, {0.1f, 1, 0}};
        case MoveCode::StrafeRight: return {-sx, -sz, {-0.1f, 1, 0}};
        case MoveCode::Forward: return {b.lastMoveDir[0], b.lastMoveDir[1], {0, 1, 0}};
        default: return {-b.lastMoveDir[0], -b.lastMoveDir[1], {0, 1, 0}};
    }
}

void Step(PlayerState& p, const Dive& d, float scale) {
    p.playerX += scale * d.dx;
    p.playerZ += scale * d.dz;
}

}   // namespace

// Bullet time alone is not a dive; one of the four movement keys must be set as well.
bool IsDiving(const Game& g) {
    const uint8_t k = g.player.moveKey;
    return g.bulletTime.bulletTimeActive && (k == MoveCode::StrafeLeft || k == MoveCode::StrafeRight ||
                                             k == MoveCode::Forward || k == MoveCode::Back);
}

void StartBulletTime(Game& g) {
    BulletTime& b = g.bulletTime;
    if (b.bulletTimeActive) return;
    b.bulletTimeActive = true;
    b.bulletTimeSlowdown = kBulletTimeSlowdown;
    // The dive sets off in the next frame. Waiting for a movement key instead left the
    // game in slow motion for as long as none came, with the view no longer following
    // the mouse, since a dive owns the view.
    PlayerState& p = g.player;
    if (p.moveKey != MoveCode::StrafeLeft && p.moveKey != MoveCode::StrafeRight && p.moveKey != MoveCode::Back)
        p.moveKey = MoveCode::Forward;
    b.standingUp = false;
    // Every dive rises from the start, not only the first one of the game.
    b.diveFrame = 0;
    b.diveFallFrame = 0;
    b.diveGroundDistance = 21;
}

void DiveStep(Game& g) {
    BulletTime& b = g.bulletTime;
    PlayerState& p = g.player;
    World& w = g.world;
    const uint8_t key = p.moveKey;
    if (b.diveFrame == 0) {
        if (key == MoveCode::StrafeLeft || key == MoveCode::StrafeRight) {
            b.diveYaw = p.yaw;
        } else {
            b.lastMoveDir[0] = p.lookDeltaX;
            b.lastMoveDir[1] = p.lookDeltaZ;
        }
    }
    const Dive d = DiveFor(g, key);
    if (b.diveFrame <= 100) {
        // 0.596 up in the first frame down to 0.196 in the 101st: 40 in all.
        b.diveFrame = static_cast<uint8_t>(b.diveFrame + 1);
        const float h = static_cast<float>(0.6 - b.diveFrame * 0.004);
        p.playerY += h;
        p.lookTargetY += h;
        if (!w.blocked) Step(p, d, 1.0f);
    }
    if (b.diveFrame > 100 && b.diveGroundDistance > 20) {
        b.diveFallFrame = static_cast<int16_t>(b.diveFallFrame + 1);
        const float sink = static_cast<float>(b.diveFallFrame * 0.008);
        p.playerY -= sink;
        p.lookTargetY -= sink;
        if (!w.blocked) Step(p, d, 1.25f);
        w.rayOrigin = {p.playerX, p.playerY, p.playerZ};
        w.rayDirection = {0, -1, 0};
        // With no floor below the ray finds nothing and the fall goes on.
        if (w.collisionMesh) {
            const IntersectResult r = Intersect(*w.collisionMesh, w.rayOrigin, w.rayDirection);
            if (r.hit) {
                w.hitFaceIndex = static_cast<int32_t>(r.faceIndex);
                b.diveGroundDistance = r.distance;
            }
        }
        if (b.diveGroundDistance < 20) FollowFloor(g);
    }
    if (b.diveGroundDistance < 20) {
        b.diveFrame = static_cast<uint8_t>(b.diveFrame + 1);
        Step(p, d, 0.5f);
    }
    if (b.diveGroundDistance < 20 && b.diveFrame > 150) {
        b.bulletTimeActive = false;
        b.bulletTimeSlowdown = 0;
        b.standingUp = true;
    }
    p.moveKey = key;
    MoveAgainstWalls(g);
    const Vector3 eye = MakeVector(p.playerX, p.playerY, p.playerZ);
    const Vector3 target = MakeVector(p.playerX + p.lookDeltaX, p.lookTargetY, p.playerZ + p.lookDeltaZ);
    g.engine.viewMatrix = MatrixLookAtLH(eye, target, d.up);
    g.device().SetTransform(TransformType::View, g.engine.viewMatrix);
}

void StandUpAfterDive(Game& g) {
    BulletTime& b = g.bulletTime;
    PlayerState& p = g.player;
    if (!b.standingUp || b.bulletTimeActive || p.jumping || p.falling) return;
    const float eyeY = p.playerY, lookY = p.lookTargetY;
    // The floor as a step would find it: the eye at standing height above it, or a fall
    // started where the slide went over an edge (the fall then brings the eye down).
    FollowFloor(g);
    if (p.falling || !p.onGround) {
        b.standingUp = false;
        return;
    }
    const float standing = p.playerY;
    if (standing - eyeY > kStandUpStep) {
        p.playerY = eyeY + kStandUpStep;
        p.lookTargetY = lookY + kStandUpStep;
    } else {
        b.standingUp = false;
    }
    UpdateViewMatrix(g);
}

void DrawBulletTimeOverlay(Game& g) {
    Engine& e = g.engine;
    if (!g.bulletTime.bulletTimeActive) return;
    e.spriteScale = CoverBackBuffer(g, {12, 10});
    e.spriteCentre = {0, 0};
    e.spritePos = {0, 0};
    if (!e.sprite || !g.bulletTime.bulletTimeOverlay) return;
    e.sprite->Draw(g.bulletTime.bulletTimeOverlay.get(), e.spriteScale, e.spriteCentre, 0.0f, e.spritePos,
                   PackColor(1, 1, 1, 1));
}
