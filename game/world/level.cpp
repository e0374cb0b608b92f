// Loading the level, its invisible ray targets and the fixed objects.
#include "game/frame/game.h"
#include "game/world/world.h"

namespace {
// Each optimisation must follow its own load: it uses the adjacency of the most
// recent load.
void LoadOptimised(Game& g, MeshRecord& record, const char* path) {
    LoadMeshRecord(g, record, g.DataPath(path), true, true);
    record.mesh = OptimizeMesh(g, record.mesh);
}

void DiffuseOverAmbient(MeshRecord& record) {
    int32_t n = record.materialCount;
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(record.materials.size()); ++i)
        record.materials[i].ambient = record.materials[i].diffuse;
}

// One entry more than the mesh holds; the extra entry stays zero. A missing mesh
// leaves just that zero entry.
void CopyVertices(const MeshPtr& mesh, std::vector<MeshVertex>& out) {
    size_t n = mesh ? mesh->GetNumVertices() : 0;
    out.assign(n + 1, MeshVertex{});
    if (n) mesh->ReadVertices(out.data(), 0, n * sizeof(MeshVertex));
}

void CopyIndices(const MeshPtr& mesh, std::vector<int16_t>& out) {
    size_t faces = mesh ? mesh->GetNumFaces() : 0;
    out.assign(3 * faces + 1, 0);
    if (faces) mesh->ReadIndices(out.data(), 0, faces * 3 * sizeof(int16_t));
}
}   // namespace

void CaricaLivelloDemo(Game& g) {
    World& w = g.world;
    LoadOptimised(g, w.levelMesh, "\\Meshes\\Tempio\\Caverne.x");
    DiffuseOverAmbient(w.levelMesh);
    LoadOptimised(g, w.triggerMesh, "\\Meshes\\Tempio\\Trigger\\Trigg.x");
    LoadOptimised(g, w.triggerLightMesh, "\\Meshes\\Tempio\\Trigger\\TriggLight.x");
    w.collisionMesh = w.levelMesh.mesh;
    CopyVertices(w.collisionMesh, w.levelVertices);
    CopyIndices(w.collisionMesh, w.levelIndices);
}

void CaricaOggetti(Game& g) {
    World& w = g.world;
    LoadOptimised(g, w.meMesh, "\\Meshes\\Obj\\Me.x");
    LoadOptimised(g, w.meMeshCopy, "\\Meshes\\Obj\\Me.x");
    CopyVertices(w.meMesh.mesh, w.meVertices);
    LoadOptimised(g, w.bulletMesh, "\\Meshes\\Obj\\Bullet.x");
    DiffuseOverAmbient(w.bulletMesh);
    LoadOptimised(g, w.bulletMeshCopy, "\\Meshes\\Obj\\Bullet.x");
    DiffuseOverAmbient(w.bulletMeshCopy);
    CopyVertices(w.bulletMesh.mesh, w.bulletVertices);
}
