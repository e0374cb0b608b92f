// A triangle mesh in system memory: 32-byte vertices, 16-bit indices, one
// material (attribute) id per face. Drawn through the device it was made on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "platform/gfx/types.h"

class Device;
struct MeshAccel;   // ray-query acceleration, built on demand (intersect.cpp)

// A contiguous run of faces that share one material, after Optimize.
struct AttributeRange {
    uint32_t attribId = 0;
    uint32_t faceStart = 0, faceCount = 0;
    uint32_t vertexStart = 0, vertexCount = 0;
};

class Mesh {
public:
    Mesh() = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh();

    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;                // three per face, in face order
    std::vector<uint32_t> attributes;             // material id per face
    std::vector<AttributeRange> attributeTable;   // filled by Optimize
    Device* device = nullptr;

    uint32_t GetNumFaces() const { return static_cast<uint32_t>(attributes.size()); }
    uint32_t GetNumVertices() const { return static_cast<uint32_t>(vertices.size()); }

    // Byte-range copies of the vertex and index buffers. Out-of-range requests copy
    // nothing and return false, never touching memory outside either side.
    bool ReadVertices(void* dst, size_t offsetBytes, size_t sizeBytes) const;
    bool WriteVertices(const void* src, size_t offsetBytes, size_t sizeBytes);
    bool ReadIndices(void* dst, size_t offsetBytes, size_t sizeBytes) const;
    // Callers that change `vertices` directly must call this so GPU copies and
    // ray structures are refreshed.
    void MarkVerticesChanged() { ++vertexVersion; }

    // Draws the faces whose attribute is `subset` with the device's current state.
    void DrawSubset(uint32_t subset) const;
    // The attribute-table entry of `attribId`, or null when the table is empty (mesh
    // not optimised) or has no faces of it. Backends fall back to `attributes`.
    const AttributeRange* FindAttributeRange(uint32_t attribId) const;

    // An independent copy on the same device.
    std::shared_ptr<Mesh> Clone() const;

    // Stable sort of faces by attribute (vertex order kept). Fills the attribute table,
    // carries adjacency over (faceRemap[newFace] = oldFace). adjacencyIn may be empty.
    std::shared_ptr<Mesh> OptimizeAttrSort(const std::vector<uint32_t>& adjacencyIn,
                                           std::vector<uint32_t>* adjacencyOut,
                                           std::vector<uint32_t>* faceRemap) const;

    // Bumped by every vertex write; backends and the ray structure compare it.
    uint64_t vertexVersion = 0;
    // Backend-owned GPU copy (vertex/index buffers), created lazily by the device.
    mutable std::shared_ptr<void> backendData;
    mutable std::shared_ptr<MeshAccel> accel;
};
using MeshPtr = std::shared_ptr<Mesh>;

constexpr uint32_t kNoAdjacentFace = 0xFFFFFFFFu;

// Face adjacency of a triangle list: three entries per face (edge k runs from corner
// k to corner k+1), kNoAdjacentFace where an edge has no neighbour. Edges are matched
// by vertex position, so faces split apart by normals or texture seams stay neighbours.
// Where more than two faces share an edge, each takes the lowest-numbered other face.
std::vector<uint32_t> ComputeAdjacency(const Mesh& mesh);

// Nearest hit of a ray with a mesh, as the game's collision and bullet code use it.
// `distance` is the ray parameter (in units of the direction's length); a tie goes
// to the lower face index. hitCount counts every face the ray passes through.
struct IntersectResult {
    bool hit = false;
    uint32_t faceIndex = 0;
    float u = 0, v = 0;
    float distance = 0;
    uint32_t hitCount = 0;
};
// Faces are two-sided; hits behind the origin (ray parameter < 0) do not count.
// Uses a bounding-volume hierarchy kept in `mesh.accel`, rebuilt when `vertexVersion`
// (or the face or vertex count) changes; meshes rewritten between queries are tested
// face by face until they stay unchanged long enough to pay for a build.
IntersectResult Intersect(const Mesh& mesh, const Vector3& origin, const Vector3& direction);
// The same query testing every face in order: the reference the tree must agree with.
IntersectResult IntersectBruteForce(const Mesh& mesh, const Vector3& origin, const Vector3& direction);
