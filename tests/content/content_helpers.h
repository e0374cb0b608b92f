// Loading the generated content the way the game does, and small geometry helpers.
#pragma once
#include <string>
#include <vector>

#include "platform/gfx/mesh.h"
#include "platform/gfx/xfile.h"

namespace content_test {

// The program folder the build generated (TARNIX_DIST), with a trailing '/'.
std::string Dist();
bool FileExists(const std::string& path);
std::string ReadAll(const std::string& path);

// Loads a .x file and sorts it by attribute, as the game's loader and optimiser do.
struct LoadedMesh {
    MeshPtr mesh;
    std::vector<XMaterial> materials;
};
LoadedMesh LoadSorted(const std::string& relPath);

// The AVF reader of the game: eight lines per record, one "0123456" line skipped
// where a record starts, fields that do not parse stay 0.
std::vector<MeshVertex> ReadAvf(const std::string& path);

// Silhouette edges by the shadow kernel's rule: faces whose reversed normal
// (c0 - c1) x (c2 - c1) has a non-negative dot product with the light, and
// the edges used by exactly one of them (matched by vertex index).
size_t SilhouetteEdges(const std::vector<MeshVertex>& vertices, const std::vector<uint16_t>& indices,
                       Vector3 light);

IntersectResult Ray(const Mesh& mesh, float ox, float oy, float oz, float dx, float dy, float dz);

}   // namespace content_test
