// The level, its invisible ray targets, the fixed objects, and the collision state.
#pragma once
#include <array>
#include <cstdint>
#include <vector>
#include "game/world/mesh_record.h"
#include "platform/gfx/types.h"

struct World {
    MeshRecord levelMesh, triggerMesh, triggerLightMesh;
    MeshRecord meMesh, meMeshCopy, bulletMesh, bulletMeshCopy;
    MeshPtr collisionMesh;                   // the level's mesh, not a copy
    std::vector<MeshVertex> levelVertices;   // vertex count + 1, last entry zero
    std::vector<int16_t> levelIndices;       // 3 x face count + 1
    std::vector<MeshVertex> meVertices, bulletVertices;
    std::vector<uint32_t> meshAdjacency;   // of the most recent load
    size_t textureBytes = 0;   // every level of the textures loaded so far, against the start-up budget

    // Collision queries.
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

    // Triggers.
    std::array<bool, 2> triggerPassed{}, triggerPending{};
    float triggerDistance = 0;
    int32_t triggerFaceIndex = 0;
};
