// Everything that decides what the game's later frames do, taken out of a Game and
// put back into one. A load first reads the file into a snapshot of the running game
// and checks it whole against that game, so a refused load leaves the game untouched.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "game/combat/combat_state.h"
#include "game/enemies/enemy_state.h"
#include "game/frame/state.h"
#include "game/save/archive.h"
#include "game/frame/content_manifest.h"
#include "platform/gfx/types.h"

struct Game;

struct Snapshot {
    ContentManifest content;   // the data files the game had loaded, each by size and hash

    struct Frame {
        int32_t framesThisSecond = 0;
        int32_t secondStartBehind = 0;   // lastFrameTime - secondStartTime: the clock itself is not saved
        int16_t deathFrames = 0;         // the frame count is the run's own and is not saved
    } frame;

    PlayerState player;
    InputState input;

    struct EngineFields {
        Matrix viewMatrix;
        std::array<Light, 6> lights{};
        Light playerLight;
        std::array<Light, 8> deviceLights{};
        uint8_t deviceLightsSet = 0, deviceLightsOn = 0;
        uint32_t deviceAmbient = 0;
        Vector2 spriteScale, spriteCentre, spritePos;
        Vector2 damageFlashScale, damageFlashCentre, damageFlashPos;
        bool damageFlashPending = false;
    } engine;

    struct WorldFields {
        bool collisionEnabled = false;
        Vector3 rayOrigin, rayDirection;
        int32_t hitFaceIndex = 0;
        std::array<float, 4> rayDistance{};
        std::array<float, 9> hitTriangle{};
        bool blocked = false;
        float strafeDirX = 0, strafeDirZ = 0;
        float floorY = 0;
        int16_t fallHeight = 0;
        bool lookingAtTorch = false;
        uint8_t aimedTorch = 0;
        std::array<bool, 2> triggerPassed{}, triggerPending{};
        float triggerDistance = 0;
        int32_t triggerFaceIndex = 0;
        // The player's body (turned by every mouse move since the start) and the tracer.
        std::vector<MeshVertex> meMesh, meMeshCopy, bulletMesh, meVertices, bulletVertices;
    } world;

    struct WeaponFields {
        uint8_t primaryWeapon = 0, secondaryWeapon = 0;
        std::array<int16_t, 10> primaryAmmo{}, secondaryAmmo{};
        int16_t fireDelay = 0;
        uint8_t bulletDamage = 0, secondaryBulletDamage = 0;
        std::string weaponName;
        int16_t difficulty = 0;
        float weaponYaw = 0;
        int32_t swayTick = 0;
        float idleSwayX = 0, idleSwayZ = 0, walkSwayX = 0, walkSwayZ = 0;
        // The drawn poses (empty for a kind the game has no model of) and the working copies.
        std::array<std::vector<MeshVertex>, 10> restMesh, recoilMesh;
        std::vector<MeshVertex> restVertices, recoilVertices, bodyScratch;
    } weapons;

    FireCycle fireCycle;
    Bullets bullets;
    Fires fires;
    BulletTime bulletTime;

    struct EnemyKindFields {
        uint8_t enemyCount = 0;
        bool kindVisible = false;
        std::array<EnemyInstance, kMaxInstances> instances{};
        std::array<bool, kMaxInstances> hasMesh{};        // false once removed
        std::array<bool, kMaxInstances> hasKeyframes{};   // spawned at least once
        std::array<std::vector<MeshVertex>, kMaxInstances> meshVertices;
    };
    struct EnemyFields {
        std::array<EnemyKindFields, kEnemyKinds> kinds;
        std::array<std::array<bool, 15>, 15> hitFlag{};
        bool enemiesActive = false;
        uint8_t alertLevel = 0, noiseBonus = 0, wanderTimer = 0;
        float avoidDistance = 0;
        int16_t enemyRangeLimit = 0;
        float floorProbeDistance = 0;
    } enemies;

    // The sounds as they play: each fire's crackle (paused while its torch is out) and
    // the shot in the weapon channel, each with its place in its wave file.
    struct SoundFields {
        std::array<bool, 5> crackling{};
        std::array<int64_t, 5> crackleOffset{};
        std::string weaponSound;   // in the content folder ("Sounds/Armi/Shotgun.wav"), "" for none
        float weaponSoundOffsetX = 0;
        bool weaponPlaying = false;
        int64_t weaponOffset = 0;
    } sound;

    struct MusicFields {
        double musicPosition = 0;    // what the last frame read
        double streamPosition = 0;   // where the music is now
        bool hasStream = false;
    } music;

    uint64_t randomState = 0;
};

// The running game as a snapshot.
Snapshot Capture(const Game& g);
// Writes or reads every section of the body after the header.
void TransferBody(Archive& ar, Snapshot& s);
// "" when `s` fits the running game (the same meshes, vertex for vertex); else why not.
std::string CheckFits(const Game& g, const Snapshot& s);
// Puts the snapshot into the game (CheckFits must have passed): the state, the meshes'
// vertices, the device's lights, view and ambient colour, the torches' sounds and the
// music's position. The clock is not turned back: the frame counters are set relative
// to the frame that is running now.
void Apply(Game& g, const Snapshot& s);
