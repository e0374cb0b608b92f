// The enemy tables of the three kinds and the alert state.
#pragma once
#include <array>
#include <cstdint>
#include <vector>
#include "game/world/mesh_record.h"
#include "platform/gfx/types.h"

namespace EnemyKind { enum : uint8_t { Uriel = 0, Head = 1, Bones = 2 }; }
constexpr int kEnemyKinds = 3;
constexpr int kMaxInstances = 10;
const char* EnemyKindName(uint8_t kind);   // "Uriel", "Head", "Bones"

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
    std::vector<MeshVertex> keyframeTable;  // capacity records, the last read one followed by zero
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
    float floorProbeDistance = 0;          // shared by every floor snap
    std::vector<MeshVertex> currentFrame, nextFrame, blendedFrame;
};
