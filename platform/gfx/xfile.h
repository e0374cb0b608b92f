// Reader of the DirectX .x text format (the subset our models use).
#pragma once
#include <stdexcept>
#include <string>
#include <vector>
#include "platform/gfx/mesh.h"

struct XMaterial {
    Material material;          // diffuse, ambient (0), specular, emissive, power
    std::string textureFilename;  // as stored in the file, empty when none
};

struct XMeshData {
    MeshPtr mesh;
    std::vector<uint32_t> adjacency;     // three entries per face
    std::vector<XMaterial> materials;    // one per subset
};

// Thrown for a file that cannot be read or is malformed. what() names the file,
// the line (when known) and the problem.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses .x text. `name` is used in messages. Never reads outside `text`.
XMeshData ParseXText(const std::string& text, const std::string& name, Device* device);
// Reads and parses a file.
XMeshData LoadMeshFromX(const std::string& path, Device* device);
