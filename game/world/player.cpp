// Keyboard movement, jumping and falling, mouse look. Every speed is per frame.
#include <cmath>
#include "game/audio/audio.h"
#include "game/combat/combat.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "game/world/world.h"
#include "platform/gfx/maths.h"

namespace {
// Mixed single/double arithmetic as the game does it: the double literal widens
// the sum, which is then stored back into a single.
inline void AddTo(float& v, double amount) { v = static_cast<float>(v + amount); }

// Any non-zero value counts as held, so keys that PadToKeys marks with 0x80 work here like real
// ones.
inline bool Down(const Game& g, uint8_t code) { return g.input.keyState[code] != 0; }

double SinDeg(float degrees) { return std::sin(degrees * kDegToRad); }

void WrapBob(PlayerState& p) {
    // The phase restarts at 0 and drops the excess: 358 plus a step of 8 gives 366, which becomes
    // 0, not 6.
    if (p.bobPhase >= 360.0f || p.bobPhase <= -360.0f) p.bobPhase = 0;
}

void MoveBy(PlayerState& p, float dx, float dz, float amount) {
    p.playerX += dx * amount;
    p.playerZ += dz * amount;
}

// Step 3 of the keyboard routine. True when a glide ended in this frame.
bool Glide(Game& g) {
    PlayerState& p = g.player;
    const World& w = g.world;
    // coastFrames is 0 right after a movement step and grows by one per idle frame, so the glide
    // begins on the second frame without a key. The glide casts no wall rays of its own and relies
    // on blocked to hold it back.
    if (p.coastFrames < 1 || p.coastFrames > 15 || w.blocked) return false;
    int lastFrame = 0;
    float dx = 0, dz = 0, factor = 1.0f;
    switch (p.lastMoveKey) {
        case MoveCode::Forward:
            dx = p.lookDeltaX;
            dz = p.lookDeltaZ;
            lastFrame = 15;
            break;
        case MoveCode::Back:
            dx = -p.lookDeltaX;
            dz = -p.lookDeltaZ;
            lastFrame = 15;
            break;
        case MoveCode::StrafeLeft:
            dx = w.strafeDirX;
            dz = w.strafeDirZ;
            lastFrame = 12;
            factor = 0.5f;
            break;
        case MoveCode::StrafeRight:
            dx = -w.strafeDirX;
            dz = -w.strafeDirZ;
            lastFrame = 12;
            factor = 0.5f;
            break;
        default: return false;
    }
    // From a coastSpeed of 3.0, a forward or back glide runs 15 frames at 2.9 down to 1.5, about
    // 33 units. A strafe glide runs 12 frames at half speed, about 14 units.
    AddTo(p.coastSpeed, -0.1);
    MoveBy(p, dx, dz, p.coastSpeed * factor);
    UpdateViewMatrix(g);
    if (p.coastFrames != lastFrame) return false;
    // With lastMoveKey cleared, later idle frames fall into the default case above, so the glide
    // does not repeat when coastFrames comes round again.
    p.lastMoveKey = MoveCode::None;
    p.coastSpeed = 3.0f;
    return true;
}

// One movement key (step 5). Returns false when the remaining keys are skipped.
bool MoveStep(Game& g, uint8_t code) {
    PlayerState& p = g.player;
    World& w = g.world;
    // MoveAgainstWalls only ever sets blocked, so it has to be cleared before each step. It also
    // picks its rays by moveKey, which must therefore be set before the call.
    w.blocked = false;
    p.coastFrames = 0;
    p.moveKey = code;
    p.lastMoveKey = code;
    // HandleKeyboard caps the speed at 3.9 beforehand, so a single held key tops out at 4.0.
    // Running forward that is 12 units a frame, strafing 8 and walking 4, the same amounts the
    // wall code pushes back.
    AddTo(p.moveSpeed, 0.1);
    const float side = p.walkMode ? 1.0f : 2.0f;
    const float ahead = p.walkMode ? 1.0f : 3.0f;
    switch (code) {
        case MoveCode::StrafeLeft: MoveBy(p, w.strafeDirX, w.strafeDirZ, p.moveSpeed * side); break;
        case MoveCode::StrafeRight: MoveBy(p, -w.strafeDirX, -w.strafeDirZ, p.moveSpeed * side); break;
        case MoveCode::Forward: MoveBy(p, p.lookDeltaX, p.lookDeltaZ, p.moveSpeed * ahead); break;
        default: MoveBy(p, -p.lookDeltaX, -p.lookDeltaZ, p.moveSpeed * ahead); break;
    }
    // Set before the wall test, because a running player who is pushed off a wall gets 10 there
    // instead of 20.
    g.enemies.noiseBonus = p.walkMode ? 0 : 20;
    MoveAgainstWalls(g);
    // The floor ray starts from the position the walls left. On the ground this call also rebuilds
    // lookTargetY, so the bob below has to be added after it.
    FollowFloor(g);
    if (!w.blocked) {
        if (code == MoveCode::Forward) {
            AddTo(p.swayPhase, 0.05);
            if (p.swayPhase > 1.2) p.swayPhase = 0;
            // The phase moves 0.05 a step and restarts past 1.2, so the walk drifts a quarter unit
            // to one side for about a dozen steps, then to the other.
            const float sway = p.swayPhase < 0.6 ? 0.25f : -0.25f;
            MoveBy(p, w.strafeDirX, w.strafeDirZ, sway);
        } else {
            p.bobPhase += 8.0f;
            WrapBob(p);
            AddTo(p.lookTargetY, SinDeg(p.bobPhase) / 2000);
            if (code == MoveCode::Back) {
                AddTo(p.swayPhase, 0.05);
                if (p.swayPhase > 1.2) p.swayPhase = 0;
            }
        }
    }
    UpdateViewMatrix(g);
    p.movedThisFrame = true;
    const bool strafe = code == MoveCode::StrafeLeft || code == MoveCode::StrafeRight;
    // A blocked strafe ends key handling for the frame, which also keeps blocked set; another
    // MoveStep would clear it.
    return !(strafe && w.blocked);
}

void ToggleTorch(Game& g, uint8_t i) {
    if (i >= 2) return;   // only the two torches have lights and fires
    PlayerState& p = g.player;
    // One index selects the torch's light, fire and sound channel, so all three change together
    // with torchOut.
    if (!p.torchOut[i]) {
        DisableLight(g, i);
        g.fires.fireHidden[i] = -1;
        p.torchOut[i] = true;
        StopSoundChannel(g, i);
    } else {
        EnableLight(g, i);
        g.fires.fireHidden[i] = 0;
        p.torchOut[i] = false;
        PlaySoundChannelLooping(g, i);
    }
}

// Cheats for development. They stay off unless the program was asked for them.
void DebugKeys(Game& g) {
    PlayerState& p = g.player;
    if (Down(g, 30)) {   // A
        g.world.collisionEnabled = true;
        p.onGround = true;
        g.enemies.enemiesActive = true;
    }
    if (Down(g, 31))   // S
        SetAmbientColour(g, PackColor(0.0f, 0.7f, 0.0f, 1.0f));
    if (Down(g, 32)) {   // D
        g.world.collisionEnabled = false;
        // With onGround off, FollowFloor returns at once and the eye keeps its height, which lets
        // G lower it freely.
        p.onGround = false;
        p.playerHealth = 100;
        g.enemies.enemiesActive = false;
    }
    if (Down(g, 34)) {   // G
        p.playerY -= 4.0f;
        p.lookTargetY -= 4.0f;
        UpdateViewMatrix(g);
    }
}

void OtherKeys(Game& g) {
    PlayerState& p = g.player;
    if (g.options.debugKeys) DebugKeys(g);
    if (Down(g, g.keys.jumpKey) && !p.jumping && !p.falling) p.jumping = true;
    if (Down(g, g.keys.pauseKey)) {
        if (g.world.lookingAtTorch && p.useKeyCooldown == 0) ToggleTorch(g, g.world.aimedTorch);
        // Restarted on every frame the key is down, so holding it toggles a torch once. After
        // release the count runs from 2 up past 50, about 49 frames, before another press can act.
        p.useKeyCooldown = 1;
    }
    if (Down(g, 3)) SelectWeapon(g, 1);   // key 2
    if (Down(g, 4)) SelectWeapon(g, 2);   // key 3, after 2: both down gives the Thompson
    if (Down(g, 1)) Shutdown(g, true);    // Escape
    if (p.useKeyCooldown > 0) {
        ++p.useKeyCooldown;
        if (p.useKeyCooldown > 50) p.useKeyCooldown = 0;
    }
}
}   // namespace

// Runs one frame of keyboard control: read the keys, carry on any glide, take the movement steps,
// then handle the remaining keys. The moveKey it leaves behind decides which bob the mouse look
// applies afterwards.
void HandleKeyboard(Game& g) {
    PlayerState& p = g.player;
    // In the first frames of a fire cycle the weapon routine's read of the last
    // frame stands in for this one.
    const bool keepLastRead = g.fireCycle.fireCycleActive && g.fireCycle.fireCycleFrame < 6;
    if (!keepLastRead && g.platform.input) ReadKeyboardAndPad(g);
    p.moveKey = MoveCode::None;
    p.movedThisFrame = false;
    if (p.moveSpeed > 3.9) p.moveSpeed = 3.9f;
    // Glide and MoveStep both move along the strafe direction, so it must match the current yaw
    // first.
    UpdateStrafeDirection(g);

    if (!Glide(g)) {
        p.walkMode = Down(g, 42);
        const KeyBindings& k = g.keys;
        const struct {
            uint8_t key, code;
        } keys[] = {
            {k.strafeLeftKey, MoveCode::StrafeLeft},
            {k.strafeRightKey, MoveCode::StrafeRight},
            {k.forwardKey, MoveCode::Forward},
            {k.backKey, MoveCode::Back},
        };
        bool skipRest = false;
        // Strafes come first, so with strafe and forward both held, moveKey ends as Forward.
        for (const auto& m : keys) {
            if (!Down(g, m.key)) continue;
            if (!MoveStep(g, m.code)) {
                skipRest = true;
                break;
            }
        }
        if (!skipRest && !p.movedThisFrame) {
            ++p.coastFrames;
            if (p.coastFrames > 16) p.coastFrames = 0;
            // Any frame without a step drops the built-up speed, and the next run accelerates from
            // 1.0 again.
            p.moveSpeed = 1.0f;
        }
    }
    OtherKeys(g);
}

void UpdateJumpAndFall(Game& g) {
    PlayerState& p = g.player;
    World& w = g.world;
    if (p.falling) {
        // While this is false FollowFloor does nothing, so floorY and fallHeight stay fixed for
        // the whole fall. Each frame drops a thirtieth of the height: a fall of 300 goes down 10 a
        // frame and lasts about 30 frames.
        p.onGround = false;
        p.playerY = static_cast<float>(p.playerY - w.fallHeight / 30.0);
        p.lookTargetY = p.lookHeightOffset + p.playerY;
        if (p.playerY < w.floorY + 200.0f) {
            const int16_t h = w.fallHeight;
            if (h >= 401 && h <= 499) {
                p.playerHealth = static_cast<int16_t>(p.playerHealth - 10);
                DrawDamageFlash(g);
            } else if (h >= 501 && h <= 699) {
                p.playerHealth = static_cast<int16_t>(p.playerHealth - 30);
                DrawDamageFlash(g);
            }
            // Checked after the partial damage, so a fatal drop leaves 0 health whatever was
            // subtracted above.
            if (h > p.fatalFallHeight) p.playerHealth = 0;
            // 200 is the standing eye height FollowFloor also uses; the snap removes the overshoot
            // of the last step.
            p.playerY = w.floorY + 200.0f;
            p.falling = false;
            g.enemies.noiseBonus = 25;
            p.onGround = true;
            p.lookTargetY = p.lookHeightOffset + p.playerY;
        }
        UpdateViewMatrix(g);
    }
    if (p.jumping) {
        if (!p.jumpDescending) {
            p.playerY += 6.0f;
            p.onGround = false;
            ++p.jumpFrames;
            p.lookTargetY = p.lookHeightOffset + p.playerY;
            UpdateViewMatrix(g);
        }
        // The eye climbs 6 a frame for 20 frames, to 120. In frame 21 it goes up and back down,
        // then 20 more frames bring jumpFrames to 0 at the take-off height.
        if (p.jumpFrames > 20) p.jumpDescending = true;
        if (p.jumpDescending) {
            p.playerY -= 6.0f;
            --p.jumpFrames;
            p.lookTargetY = p.lookHeightOffset + p.playerY;
            UpdateViewMatrix(g);
        }
        if (p.jumpFrames == 0) {
            p.jumping = false;
            p.jumpDescending = false;
            p.onGround = true;
            g.enemies.noiseBonus = 25;
        }
    }
}

void MouseLookTurn(Game& g) {
    PlayerState& p = g.player;
    if (g.platform.input) {
        ReadMouseAndPad(g);
        ReadKeyboardAndPad(g);
    }
    const MouseState& m = g.input.mouseState;
    // Three counts turn the view one degree, so the pad's full tilt of 12 counts gives 4 degrees.
    p.yaw = static_cast<float>(p.yaw - m.x / 3.0);
    p.lookDeltaX = static_cast<float>(std::cos(p.yaw * kDegToRad));
    p.lookDeltaZ = static_cast<float>(std::sin(p.yaw * kDegToRad));
    p.lookTargetY = static_cast<float>(p.lookTargetY - m.y / 500.0);
    // The look direction has a horizontal length of 1, so these limits are slopes: about 35
    // degrees down and 42 degrees up.
    if (p.lookTargetY < p.playerY - 0.7) p.lookTargetY = static_cast<float>(p.playerY - 0.7);
    if (p.lookTargetY > p.playerY + 0.9) p.lookTargetY = static_cast<float>(p.playerY + 0.9);
    if (p.moveKey == MoveCode::None) p.bobPhase += 3.0f;
    WrapBob(p);
    // Standing still, the view sways over a 120-frame cycle. The lookDelta offsets cannot build
    // up, since both are recomputed from yaw on each call.
    if (p.moveKey == MoveCode::None) {
        const double s = SinDeg(p.bobPhase);
        AddTo(p.lookTargetY, s / 2500);
        AddTo(p.lookDeltaX, s / 400);
        AddTo(p.lookDeltaZ, s / 400);
    }
}

void MouseLookBob(Game& g) {
    PlayerState& p = g.player;
    // MoveStep leaves bobPhase alone for Forward; it advances here instead, 6 degrees a frame or
    // 60 frames a cycle.
    if (p.moveKey == MoveCode::Forward) p.bobPhase += 6.0f;
    WrapBob(p);
    if (p.moveKey == MoveCode::Forward) AddTo(p.lookTargetY, SinDeg(p.bobPhase) / 600);
    // MouseLookTurn changes the look without rebuilding the matrix, so this call also puts its
    // turn into effect.
    UpdateViewMatrix(g);
}

void HandleMouseLook(Game& g) {
    MouseLookTurn(g);
    MouseLookBob(g);
}
