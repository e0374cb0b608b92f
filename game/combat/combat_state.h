// Weapons, the fire cycle, bullets, the tracer and the fire effects.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "game/world/mesh_record.h"
#include "platform/gfx/types.h"

struct Weapons {
    uint8_t primaryWeapon = 0;
    uint8_t secondaryWeapon = 0;
    std::array<int16_t, 10> primaryAmmo{};
    std::array<int16_t, 10> secondaryAmmo{};
    int16_t fireDelay = 0;
    uint8_t bulletDamage = 0;
    uint8_t secondaryBulletDamage = 0;
    std::string weaponName;
    int16_t difficulty = 0;
    float weaponYaw = 0;
    std::array<MeshRecord, 10> weaponRestMesh, weaponRecoilMesh, weaponRestModel, weaponRecoilModel;
    std::vector<MeshVertex> restVertices, recoilVertices, bodyScratch;
    bool poseFailureReported = false;   // the held weapon's kernel could not be bound
    int32_t swayTick = 0;
    float idleSwayX = 0, idleSwayZ = 0, walkSwayX = 0, walkSwayZ = 0;
};

struct FireCycle {
    bool fireCycleActive = false;
    uint8_t fireCycleFrame = 0;   // wraps from 255 to 0
    float recoilProgress = 0;
    bool recoilDone = false;
    bool muzzleEffectActive = false;
    bool tracerActive = false;
};

struct Bullets {
    std::array<Vector3, 10> bulletPos{};
    std::array<float, 10> bulletDirX{}, bulletLookY{}, bulletDirZ{}, bulletEyeY{};
    uint8_t bulletRingIndex = 0;
    float bulletLevelDistance = 0, bulletEnemyDistance = 0;
    float tracerOrigin[3] = {0, 0, 0};   // x, z, y of the launch point
    float tracerDir[3] = {0, 0, 0};      // x, z of the view and lookTargetY
};

struct Fires {
    std::array<MeshVertex, 51 * 5> fireSprites{};   // sprite j of fire f at 51*f + j
    uint8_t fireCount = 0;
    std::array<int16_t, 5> fireHidden{};
    std::array<TexturePtr, 7> fireFrameTextures;
    uint8_t fireFrame = 0, fireTick = 0;
    TexturePtr smokeTextureA, smokeTextureB, smokeTextureC, flashTextureA, flashTextureB;
    uint8_t smokeFrame = 0, flashFrame = 0;
    int16_t lightFlickerSign = 0, lightFlickerToggle = 0;
};

struct BulletTime {
    bool bulletTimeActive = false;
    uint8_t bulletTimeSlowdown = 0;
    uint8_t diveFrame = 0;
    int16_t diveFallFrame = 0;
    float diveGroundDistance = 21;
    float diveYaw = 0;
    float lastMoveDir[2] = {0, 0};
    TexturePtr bulletTimeOverlay;
    bool startButtonHeld = false;   // a start needs a fresh press of the button
    bool standingUp = false;        // the eye rises back to standing height after a dive
};
