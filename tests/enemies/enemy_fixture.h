// Enemies of the tests' own: a four-vertex card with two materials per kind, keyframe
// files whose frame f carries f in every texture u (so a blended vertex shows which
// keyframes were fetched), over a box room with its floor at y = 0.
#pragma once
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <string>
#include "game/enemies/enemies.h"
#include "game/frame/bindings.h"
#include "world/world_fixture.h"

constexpr int kCardVertices = 4;

// A card 40 wide (z) and 100 high standing on y = 0, faces on materials 0 and 1.
inline std::string CardX() {
    auto material = [](const char* rgba) {
        return std::string("  Material {\n   ") + rgba + ";;\n   5.0;\n   0.1;0.2;0.3;;\n   0;0;0;;\n  }\n";
    };
    return std::string(
               "xof 0303txt 0032\nMesh {\n 4; 0;0;-20;, 0;0;20;, 0;100;20;, 0;100;-20;;\n"
               " 2; 3;0,1,2;, 3;0,2,3;;\n MeshMaterialList { 2; 2; 0,1;;\n") +
           material("1;0;0;1") + material("0;0.5;1;0.75") + " }\n}\n";
}

inline std::string AvfLine(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.6f\r\n", v);
    return b;
}

// `frames` keyframes of the card, each followed by its zero record; frame f has tu = f
// and its vertices raised by f (so poses differ), and a separator line before it.
inline std::string CardAvf(int frames) {
    static const float card[kCardVertices][3] = {{0, 0, -20}, {0, 0, 20}, {0, 100, 20}, {0, 100, -20}};
    std::string s;
    for (int f = 0; f < frames; ++f) {
        s += "0123456\r\n";
        for (const auto& v : card) {
            for (double x : {double(v[0]), double(v[1]) + f, double(v[2]), 1.0, 0.0, 0.0, double(f), 0.5})
                s += AvfLine(x);
        }
        for (int k = 0; k < 8; ++k) s += AvfLine(0);
    }
    return s;
}

struct EnemyTest : WorldTest {
    void SetUp() override {
        WorldTest::SetUp();
        const std::string dist = DistFolder();
        if (dist.empty() || !std::filesystem::exists(dist + "/libAVF.so"))
            GTEST_SKIP() << "the kernel libraries are not built";
        g.kernels = std::make_shared<KernelLibraries>(dist);
    }
    // Writes the three kinds' files (frames per kind: what their clips need, plus one)
    // and preloads them as start-up does.
    void Preload(int urielFrames = 9, int headFrames = 4, int bonesFrames = 11) {
        const char* meshes[] = {"Uriel1.x", "Head2.x", "Bones1.x"};
        const char* avfs[] = {"Uriel.avf", "Head.avf", "Bones.avf"};
        const int frames[] = {urielFrames, headFrames, bonesFrames};
        for (int k = 0; k < kEnemyKinds; ++k) {
            t.folder.Write(std::string("Meshes/Enemy/") + meshes[k], CardX());
            t.folder.Write(std::string("Meshes/Enemy/") + avfs[k], CardAvf(frames[k]));
        }
        PrecaricaNemico(g);
    }
    // A box room with its floor at y = 0 and the preloaded kinds.
    void Arena(float half = 3000) {
        Geometry level;
        level.Room(-half, half, -half, half, 0, 1000);
        Load(level);
        Preload();
    }
    EnemyTable& Table(uint8_t kind) { return g.enemies.kinds[kind]; }
    EnemyInstance& Enemy(uint8_t kind, uint8_t i = 0) { return g.enemies.kinds[kind].instances[i]; }
    // One instance of `kind` at (x, 200, z); returns its index.
    uint8_t Spawn(uint8_t kind, int32_t x, int32_t z) {
        uint8_t i = Table(kind).enemyCount;
        SpawnEnemies(g, EnemyKindName(kind), x, 0, z, 1);
        return i;
    }
    const MeshVertex& MeshVertexOf(uint8_t kind, uint8_t i, int v) {
        return Table(kind).instanceMesh[i].mesh->vertices[v];
    }
    // The player's body as a 60-wide column from the floor to above the eye, placed by hand.
    void PlaceBody(float x, float z) {
        g.player.playerX = x;
        g.player.playerZ = z;
        g.player.playerY = 200;
        auto body = std::make_shared<Mesh>();
        const float y0 = 0, y1 = 260, r = 30;
        const Vector3 c[8] = {{x - r, y0, z - r}, {x + r, y0, z - r}, {x + r, y0, z + r}, {x - r, y0, z + r},
                              {x - r, y1, z - r}, {x + r, y1, z - r}, {x + r, y1, z + r}, {x - r, y1, z + r}};
        for (const Vector3& p : c) body->vertices.push_back({p.x, p.y, p.z, 0, 1, 0, 0, 0});
        const uint16_t quads[4][4] = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
        for (const auto& q : quads) {
            body->indices.insert(body->indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
            body->attributes.insert(body->attributes.end(), {0, 0});
        }
        g.world.meMesh.mesh = body;
    }
};
