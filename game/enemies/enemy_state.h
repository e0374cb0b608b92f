// The enemy tables of the three kinds and the alert state.
#pragma once
#include <array>
#include <cstdint>
#include <vector>
#include "game/world/mesh_record.h"
#include "platform/gfx/types.h"

namespace EnemyKind {
enum : uint8_t { Uriel = 0, Head = 1, Bones = 2 };
}
constexpr int kEnemyKinds = 3;
constexpr int kMaxInstances = 10;
const char* EnemyKindName(uint8_t kind);   // "Uriel", "Head", "Bones"

struct Clip {
    int32_t first, last;
};   // keyframes, both inclusive

// What never changes for a kind: its files, its table size, its clips and its numbers.
struct EnemyKindInfo {
    const char* name;
    const char* meshFile;
    const char* avfFile;
    int32_t keyframeCapacity;   // records, the closing zero record included
    Clip walk, hit, death;
    int16_t spawnHealth;
    int16_t alertSpeed;
    float alertBlendStep;
    int16_t dyingFrames;        // the instance goes once stateTimer passes this
    float sightRayDrop;         // the sight ray starts this far below the position
    bool roundsSearchHeading;   // the sight search squeezes headings above 360
    double reachHorizontal, reachVertical;
    int16_t strikeDamage;
    // Head and Bones keep their clip bounds in bytes and the offset in 16 bits; Uriel
    // keeps all three in 32 bits. The narrow widths show in the wrap of the clip span.
    bool narrowClipFields;
};
const EnemyKindInfo& KindInfo(uint8_t kind);

// One enemy. The clip fields are wide enough for every kind; the playback narrows them
// for the kinds that keep bytes (EnemyKindInfo::narrowClipFields).
struct EnemyInstance {
    Vector3 position;
    float heading = 0;
    int32_t animStart = 0, animEnd = 0, animOffset = 0;
    float animBlend = 0;
    bool animReverse = false;
    int16_t health = 0;
    bool removed = false;
    bool dying = false;
    int16_t stateTimer = 0;
    float sightDistance = 0;
};

struct EnemyTable {
    uint8_t enemyCount = 0;
    bool kindVisible = false;
    MeshRecord baseMesh;
    std::vector<MeshVertex> keyframeTable;   // capacity records, the last read one followed by zero
    int32_t keyframeRecordCount = 0;
    std::array<MeshRecord, kMaxInstances> instanceMesh;
    std::array<std::vector<MeshVertex>, kMaxInstances> instanceKeyframes;
    std::array<EnemyInstance, kMaxInstances> instances;
};

struct EnemyTables {
    std::array<EnemyTable, kEnemyKinds> kinds;
    std::array<std::array<bool, 15>, 15> hitFlag{};   // (kind, instance)
    bool enemiesActive = false;
    uint8_t alertLevel = 0;
    uint8_t noiseBonus = 0;
    uint8_t wanderTimer = 0;
    float avoidDistance = 0;
    int16_t enemyRangeLimit = 0;
    float floorProbeDistance = 0;   // shared by every floor snap
    // Playback scratch, kept between calls so a frame allocates nothing.
    std::vector<MeshVertex> currentFrame, nextFrame, blendedFrame;
};
