// Writer of DirectX .x text files.
#pragma once
#include <string>
#include "common.h"

namespace content {

// The normals are indexed exactly like the positions (the MeshNormals face list
// repeats the face list), so a loader keeps one vertex per file vertex, in file order.
std::string XText(const MeshBuilder& mesh, const std::string& meshName);
void WriteX(const std::string& path, const MeshBuilder& mesh, const std::string& meshName);

}   // namespace content
