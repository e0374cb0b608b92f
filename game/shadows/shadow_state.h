// The shadow volumes' working arrays, the light and the darkening quad.
#pragma once
#include <array>
#include <cstdint>
#include <vector>
#include "game/enemies/enemy_state.h"
#include "game/shadows/eye_volume.h"
#include "game/shadows/shadow_bounds.h"
#include "platform/gfx/types.h"

// Room for 2000 edges of six vectors, and the zero vector after them.
constexpr int32_t kShadowVolumeVectors = 12001;

struct Shadows {
    Vector3 lightVector;
    std::array<std::vector<int16_t>, kEnemyKinds> shadowIndexTable;   // 3F + 1 entries per kind
    std::array<int32_t, kEnemyKinds> indexTableLargest{};             // the largest index each table names

    // Sized once for the largest mesh seen and reused for every instance and frame; only
    // the first N, F or 6E entries of the current instance are ever read, and each of
    // those is written for that instance first, so stale entries beyond are never seen.
    std::vector<MeshVertex> shadowVertexCopy;
    std::vector<int32_t> shadowIndex0, shadowIndex1, shadowIndex2;
    std::vector<Vector3> shadowCorner0, shadowCorner1, shadowCorner2;
    std::vector<int32_t> shadowEdgeList;
    int32_t shadowEdgeCount = 0;
    // A silhouette can have up to three edges per face; the volume has room for all of
    // them (at least the 2000 edges of kShadowVolumeVectors), so Ombra never writes past it.
    std::vector<Vector3> shadowVolumeVertices;
    int32_t shadowVolumeUpper = 0;   // the last vector the current volume uses: 6 x edge count

    std::array<ScreenVertex, 4> shadowQuad{};

    // The volumes' fill clipped to where they can count (shadow_bounds.h).
    bool plainFill = false;   // draw every volume and the quad whole, as a reference
    bool clipThisFrame = false;
    ShadowClip clip;
    Rect volumeRect;                       // the current volume's pixels
    std::vector<Vector3> countingVolume;   // its quads that can count somewhere
    int32_t countingEdges = 0;
    Rect darkenRect;   // every volume's of this frame

    // The eye inside a volume or at its edge (eye_volume.h).
    EyeView eyeView;              // this frame's
    int32_t eyeCount = 0;         // the volumes holding the whole near plane, over the frame
    bool darkenWhole = false;     // a pixel anywhere may be in shadow: darken the whole screen
    bool cutThisVolume = false;   // the current volume is drawn as cutVolume
    std::vector<Vector3> cutVolume;
    int32_t cutTriangles = 0;
    const Mesh* levelBoxMesh = nullptr;
    size_t levelBoxVertices = 0;
    uint64_t levelBoxVersion = 0;
    SceneBox levelBox;
};

// Makes room for an instance of f faces and n vertices; allocates only when a mesh
// larger than every one before it comes along.
void ReserveShadowArrays(Shadows& s, uint32_t f, uint32_t n);
