// Enemy tables filled by hand with small meshes, for the shadow routines.
#pragma once
#include <initializer_list>
#include <memory>
#include "game/enemies/enemy_state.h"
#include "game/frame/bindings.h"
#include "game/frame/game.h"
#include "platform/gfx/mesh.h"
#include "support/test_game.h"

// Separate triangles, three fresh vertices each, in the order given.
inline MeshPtr TriangleMesh(std::initializer_list<std::array<Vector3, 3>> triangles) {
    auto m = std::make_shared<Mesh>();
    for (const auto& t : triangles) {
        for (const Vector3& p : t) {
            m->indices.push_back(static_cast<uint16_t>(m->vertices.size()));
            m->vertices.push_back({p.x, p.y, p.z, 0, 1, 0, 0, 0});
        }
        m->attributes.push_back(0);
    }
    return m;
}

// Level at y = h, corners ordered so that its reversed normal points up: selected by
// the game's light, which shines from above.
inline std::array<Vector3, 3> FacingAway(float x, float z, float size, float h) {
    return {Vector3{x, h, z + size}, Vector3{x, h, z}, Vector3{x + size, h, z}};
}
// The same corners the other way round: facing the light, no silhouette.
inline std::array<Vector3, 3> FacingLight(float x, float z, float size, float h) {
    return {Vector3{x + size, h, z}, Vector3{x, h, z}, Vector3{x, h, z + size}};
}

// Instance `index` of `kind` gets `mesh` (instance 0's mesh is the kind's table source).
inline void Place(Game& g, uint8_t kind, int index, MeshPtr mesh, bool removed = false) {
    EnemyTable& t = g.enemies.kinds[kind];
    t.instanceMesh[index].mesh = std::move(mesh);
    t.instanceMesh[index].materialCount = 1;
    t.instances[index].removed = removed;
    if (t.enemyCount <= index) t.enemyCount = static_cast<uint8_t>(index + 1);
}

// The kernels come from the built program folder, not the test's own.
inline void UseBuiltKernels(Game& g) { g.kernels = std::make_shared<KernelLibraries>(DistFolder()); }
