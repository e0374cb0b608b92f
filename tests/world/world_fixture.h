// Small levels of the tests' own, written as .x text into a TestGame's program
// folder and loaded the way the game loads the demo level.
#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "game/world/world.h"
#include "support/test_game.h"

struct Geometry {
    std::vector<Vector3> v;
    std::vector<int> tri;
    void Triangle(Vector3 a, Vector3 b, Vector3 c) {
        int n = static_cast<int>(v.size());
        v.push_back(a);
        v.push_back(b);
        v.push_back(c);
        tri.insert(tri.end(), {n, n + 1, n + 2});
    }
    // Two faces a-b-c and a-c-d.
    void Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }
    void Floor(float x0, float x1, float z0, float z1, float y) {
        Quad({x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1});
    }
    void WallX(float x, float z0, float z1, float y0, float y1) {   // the plane x = const
        Quad({x, y0, z0}, {x, y0, z1}, {x, y1, z1}, {x, y1, z0});
    }
    void WallZ(float z, float x0, float x1, float y0, float y1) {   // the plane z = const
        Quad({x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z});
    }
    // Floor, four walls and a ceiling.
    void Room(float x0, float x1, float z0, float z1, float y = 0, float h = 600) {
        Floor(x0, x1, z0, z1, y);
        Floor(x0, x1, z0, z1, y + h);
        WallX(x0, z0, z1, y, y + h);
        WallX(x1, z0, z1, y, y + h);
        WallZ(z0, x0, x1, y, y + h);
        WallZ(z1, x0, x1, y, y + h);
    }
    std::string XText() const {
        std::ostringstream s;
        s << "xof 0302txt 0064\nMesh fixture {\n " << v.size() << ";\n";
        for (size_t i = 0; i < v.size(); ++i)
            s << " " << v[i].x << ";" << v[i].y << ";" << v[i].z << ";" << (i + 1 < v.size() ? "," : ";") << "\n";
        size_t faces = tri.size() / 3;
        s << " " << faces << ";\n";
        for (size_t f = 0; f < faces; ++f)
            s << " 3;" << tri[3 * f] << "," << tri[3 * f + 1] << "," << tri[3 * f + 2] << ";"
              << (f + 1 < faces ? "," : ";") << "\n";
        s << "}\n";
        return s.str();
    }
};

// A torch target whose faces 4 and 5 are a square facing the player at distance
// `d` straight ahead (-z), faces 16 and 17 one far off to the side, and filler.
inline Geometry TorchTargets(float d) {
    const float x = 0;
    Geometry t;
    auto filler = [&](float fx) { t.Triangle({fx, 5000, 5000}, {fx + 1, 5000, 5000}, {fx, 5001, 5000}); };
    for (int i = 0; i < 4; ++i) filler(10000.0f + i * 10);
    t.Quad({x - 50, 150, -d}, {x + 50, 150, -d}, {x + 50, 250, -d}, {x - 50, 250, -d});
    for (int i = 0; i < 10; ++i) filler(20000.0f + i * 10);
    t.Quad({3000, 150, -d}, {3100, 150, -d}, {3100, 250, -d}, {3000, 250, -d});
    return t;
}

struct WorldTest : ::testing::Test {
    TestGame t;
    Game& g = t.g();

    void SetUp() override {
        StartUp(g);
        EngineInit(g, 1024, 768);
        g.keys = DefaultKeyBindings();
        t.device().keepLog = false;
    }
    // Writes the three level files and loads them like the start-up does.
    void Load(const Geometry& level, const Geometry& torches = TorchTargets(5000)) {
        Geometry trigger;
        trigger.Triangle({90000, 0, 0}, {90001, 0, 0}, {90000, 1, 0});
        t.folder.Write("Meshes/Tempio/Caverne.x", level.XText());
        t.folder.Write("Meshes/Tempio/Trigger/Trigg.x", trigger.XText());
        t.folder.Write("Meshes/Tempio/Trigger/TriggLight.x", torches.XText());
        CaricaLivelloDemo(g);
    }
    void Face(float yaw) {
        g.player.yaw = yaw;
        g.player.lookDeltaX = static_cast<float>(std::cos(yaw * 0.017444444444444446));
        g.player.lookDeltaZ = static_cast<float>(std::sin(yaw * 0.017444444444444446));
    }
    // One frame of the loop; true when the game ended in it.
    bool Frame() {
        try {
            RunFrame(g);
            return false;
        } catch (const ProgramEnded&) { return true; }
    }
    void Hold(uint8_t code) { t.input.Keys()[code] = 0x80; }
    void Release(uint8_t code) { t.input.Keys()[code] = 0; }
    float Along(float dx, float dz) const { return dx * g.player.lookDeltaX + dz * g.player.lookDeltaZ; }
};
