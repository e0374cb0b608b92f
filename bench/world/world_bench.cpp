// HandleKeyboard, MoveAgainstWalls, FollowFloor (inside the movement step) and
// AimAtTorch, as one frame's player stage runs them, while running forward and
// strafing around the demo level's start cave.
#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>
#include <sstream>
#include "game/frame/frame.h"
#include "game/world/world.h"
#include "support/test_game.h"

namespace {
namespace fs = std::filesystem;

// A closed field of pillars with about `n` x `n` cells, for when the demo is missing.
std::string GeneratedLevel(int n) {
    // Vertices and faces go to separate streams because the text mesh puts each list's count
    // before it, and the counts are known only once every quad is written.
    std::ostringstream v, f;
    int verts = 0, faces = 0;
    // Writes four corners of its own, shared with no other quad, and splits them into triangles
    // 0-1-2 and 0-2-3 counted from verts. The corners must therefore come in order round the edge.
    auto quad = [&](float ax, float ay, float az, float bx, float by, float bz, float cx, float cy, float cz,
                    float dx, float dy, float dz) {
        v << ax << ";" << ay << ";" << az << ";,\n"
          << bx << ";" << by << ";" << bz << ";,\n"
          << cx << ";" << cy << ";" << cz << ";,\n"
          << dx << ";" << dy << ";" << dz << ";,\n";
        f << "3;" << verts << "," << verts + 1 << "," << verts + 2 << ";,\n3;" << verts << "," << verts + 2 << ","
          << verts + 3 << ";,\n";
        verts += 4;
        faces += 2;
    };
    const float size = 200.0f * n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            float x = -size / 2 + i * 200.0f, z = -size / 2 + j * 200.0f;
            quad(x, 0, z, x + 200, 0, z, x + 200, 0, z + 200, x, 0, z + 200);
            // About one cell in seven, along diagonals. A pillar is two parallel walls 40 apart
            // and 600 high, with its z sides left open.
            if ((i + j) % 7 == 3) {   // a pillar
                quad(x + 80, 0, z + 80, x + 80, 0, z + 120, x + 80, 600, z + 120, x + 80, 600, z + 80);
                quad(x + 120, 0, z + 80, x + 120, 0, z + 120, x + 120, 600, z + 120, x + 120, 600, z + 80);
            }
        }
    float h = size / 2;
    quad(-h, 600, -h, h, 600, -h, h, 600, h, -h, 600, h);
    quad(-h, 0, -h, -h, 0, h, -h, 600, h, -h, 600, -h);
    quad(h, 0, -h, h, 0, h, h, 600, h, h, 600, -h);
    quad(-h, 0, -h, h, 0, -h, h, 600, -h, -h, 600, -h);
    quad(-h, 0, h, h, 0, h, h, 600, h, -h, 600, h);
    std::string vs = v.str(), fs_ = f.str();
    // Each entry ends in a semicolon, a comma and a newline, so size - 2 is the last comma.
    // Turning it into a semicolon closes the list.
    vs.replace(vs.size() - 2, 1, ";");
    fs_.replace(fs_.size() - 2, 1, ";");
    return "xof 0302txt 0064\nMesh generated {\n" + std::to_string(verts) + ";\n" + vs + std::to_string(faces) +
           ";\n" + fs_ + "}\n";
}

void PlayerStage(benchmark::State& state) {
    TestGame t;
    Game& g = t.g();
    StartUp(g);
    EngineInit(g, 1024, 768);
    t.device().keepLog = false;
    g.keys = DefaultKeyBindings();
    fs::path dist = TARNIX_DIST_DIR;
    bool demo = fs::exists(dist / "Meshes/Tempio/Caverne.x");
    if (demo) {
        // Both branches leave the level under the same paths in the test folder. The parent
        // folders are made first because copy creates only the last one.
        for (const char* sub : {"Meshes/Tempio", "Textures/Caverne"}) {
            fs::create_directories(fs::path(t.folder.path()) / sub);
            fs::copy(dist / sub, fs::path(t.folder.path()) / sub, fs::copy_options::recursive);
        }
    } else {
        // 90 cells make a field 18000 wide. The trigger meshes, with 2, are 400 wide and have no
        // pillars, as i + j stays below 3.
        t.folder.Write("Meshes/Tempio/Caverne.x", GeneratedLevel(90));
        t.folder.Write("Meshes/Tempio/Trigger/Trigg.x", GeneratedLevel(2));
        t.folder.Write("Meshes/Tempio/Trigger/TriggLight.x", GeneratedLevel(2));
    }
    CaricaLivelloDemo(g);
    state.SetLabel(demo ? "demo level" : "generated level");
    auto& keys = t.input.Keys();
    keys[200] = 0x80;
    long frame = 0;
    for (auto _ : state) {
        // Circle the start cave: turn a little every frame, strafe now and then.
        g.player.yaw += 1.5f;
        // The factor is 3.14 / 180, degrees to radians. At 1.5 degrees a frame a full turn takes
        // 240 frames.
        g.player.lookDeltaX = static_cast<float>(std::cos(g.player.yaw * 0.017444444444444446));
        g.player.lookDeltaZ = static_cast<float>(std::sin(g.player.yaw * 0.017444444444444446));
        // Clear for frames 0 to 39, set for 40 to 79, and so on.
        keys[203] = (frame / 40) % 2 ? 0x80 : 0;
        if (++frame % 500 == 0) {   // back to the start so the walk stays in the level
            // Position, fall state and floor height go back together, so no stale floor or fall
            // meets the new position. The yaw is not reset here.
            g.player.playerX = g.player.playerZ = 0;
            g.player.playerY = g.player.lookTargetY = 200;
            g.player.falling = false;
            g.player.onGround = true;
            g.world.floorY = 0;
        }
        HandleKeyboard(g);
        MoveAgainstWalls(g);
        AimAtTorch(g);
        benchmark::DoNotOptimize(g.player.playerX);
    }
}
BENCHMARK(PlayerStage);
}   // namespace

BENCHMARK_MAIN();
