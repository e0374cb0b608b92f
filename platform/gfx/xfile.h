// Reader of the DirectX .x text format (the subset our models use).
#pragma once
#include <stdexcept>
#include <string>
#include <vector>
#include "platform/gfx/mesh.h"

struct XMaterial {
    Material material;             // diffuse, ambient (0), specular, emissive, power
    std::string textureFilename;   // as stored in the file, empty when none
};

struct XMeshData {
    MeshPtr mesh;
    std::vector<uint32_t> adjacency;    // three entries per face
    std::vector<XMaterial> materials;   // one per subset
};

// What one .x file may hold, checked before anything is made for it. 16-bit indices
// name 65,535 vertices at most, which a closed surface covers with about twice as many
// triangles; the budget is far above that, and far above any level or model of the game
// (the demo level has a few thousand faces), so a file of a few hundred KB cannot ask
// for gigabytes.
constexpr uint64_t kMaxXVertices = 65535;
constexpr uint64_t kMaxXTriangles = 262144;             // after polygons are cut into fans
constexpr uint64_t kMaxXNormals = 3 * kMaxXTriangles;   // one for every corner
constexpr uint64_t kMaxXMeshes = 4096;
constexpr uint64_t kMaxXMaterials = 4096;
// The file, or the uncompressed data of a compressed one.
constexpr uint64_t kMaxXFileBytes = uint64_t(64) << 20;

// Thrown for a file that cannot be read or is malformed. what() names the file,
// the line (when known) and the problem.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses .x text. `name` is used in messages. Never reads outside `data`.
XMeshData ParseXText(const std::string& data, const std::string& name, Device* device);
// Reads and parses a file.
XMeshData LoadMeshFromX(const std::string& path, Device* device);
