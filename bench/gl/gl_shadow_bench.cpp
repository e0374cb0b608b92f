// What the enemies' shadows cost in the demo level at 1024x768: the real start-up,
// the wave spread over the temple hall, and one frame drawn without shadows, after
// which DrawShadows and DarkenShadows run on its depth buffer and are timed to the
// last pixel (glFinish). Run with LP_NUM_THREADS=2 under xvfb-run for CI's speed:
//   LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/gl_shadow_bench
// Benchmarks, each for 1, 2, 10 and 30 instances, three views (0: the light ahead, the
// volumes running at the eye; 1: the light behind, the volumes running away; 2: the eye
// inside a volume) and both
// fills (clipped 0: every volume and the quad drawn whole; 1: clipped to the pixels
// they can change, the game's own; both give the same frame to the byte):
//   BM_Shadows      DrawShadows + DarkenShadows, the whole cost
//   BM_ShadowsCpu   DrawShadows on a device that draws nothing: read, gather, silhouette,
//                   clipping; "triangles" counts what each of the two passes is sent
//   BM_DarkenQuad   DarkenShadows alone, after the volumes were counted
//   BM_VolumeFill   the fragments the volumes' passes rasterise, and those that count
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include "game/enemies/enemies.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "game/shadows/shadows.h"
#include "game/world/world.h"
#include "platform/gfx/recording_device.h"
#include "bench/support/real_game.h"

namespace {

std::string ProgramFolder() {
    const char* dist = std::getenv("TARNIX_DIST");
    return dist ? dist : TARNIX_BUILD_DIST;
}

struct Level {
    RealGame real{ProgramFolder(), "tarnix shadow bench"};
    Game& game = *real.game;
    RecordingDevice nothing;
    int spawned = -1, view = -1;
    // Put back before every frame, so the wave neither wanders off nor wakes.
    EnemyTables wave;
    PlayerState player;
};

Level* TheLevel(std::string* why) {
    static std::unique_ptr<Level> level;
    static std::string failure;
    if (!level && failure.empty()) {
        try {
            auto l = std::make_unique<Level>();
            l->nothing.keepLog = true;
            level = std::move(l);
        } catch (const std::exception& e) { failure = e.what(); }
    }
    *why = failure;
    return level.get();
}

// n instances, a third of each kind (Uriel first), on a grid over the hall floor.
void Spawn(Game& g, int n) {
    for (EnemyTable& t : g.enemies.kinds) t.enemyCount = 0;
    const char* kinds[] = {"Uriel", "Head", "Bones"};
    int placed = 0;
    for (int k = 0; k < 3; ++k) {
        const int count = n / 3 + (k < n % 3 ? 1 : 0);
        if (count) SpawnEnemies(g, kinds[k], -1460, 0, -1950, static_cast<uint8_t>(count));
        EnemyTable& t = g.enemies.kinds[EnemyKind::Uriel + k];
        for (int i = 0; i < count; ++i, ++placed) {
            // Between the pillars (x -1850 and -950), rows 250 apart.
            t.instances[i].position.x = -1700.0f + 180.0f * static_cast<float>(placed % 5);
            t.instances[i].position.z = -2400.0f + 250.0f * static_cast<float>(placed / 5);
        }
    }
    g.enemies.enemiesActive = false;
}

void Stand(Game& g, int view) {
    struct Eye {
        float x, z, yaw, lookUp;
    };
    // 2: in the first Uriel's shadow, 100 from it away from the light, looking along the shadow.
    static const Eye eyes[] = {
        {-1938, -1942, 25, -0.25f}, {-700, -1000, 215, -0.15f}, {-1784, -2454, 205, -0.15f}};
    const Eye& e = eyes[view];
    PlayerState& p = g.player;
    p.playerX = e.x;
    p.playerZ = e.z;
    p.playerY = 200;
    p.yaw = e.yaw;
    p.lookDeltaX = static_cast<float>(std::cos(e.yaw * kDegToRad));
    p.lookDeltaZ = static_cast<float>(std::sin(e.yaw * kDegToRad));
    p.lookTargetY = p.playerY + e.lookUp;
    g.world.floorY = 0;
}

// One frame of the game without its shadows; its depth buffer stays for the timing.
void SceneOnly(Level& l) {
    Game& g = l.game;
    for (int k = 0; k < kEnemyKinds; ++k) g.enemies.kinds[k].instances = l.wave.kinds[k].instances;
    g.enemies.enemiesActive = false;
    g.enemies.wanderTimer = 0;
    g.player = l.player;
    g.settings.volumetricShadows = false;
    RunFrame(g);
    glFinish();
}

Level* Prepare(benchmark::State& state) {
    std::string why;
    Level* l = TheLevel(&why);
    if (!l) {
        state.SkipWithError(("no game on a GL device: " + why).c_str());
        return nullptr;
    }
    Game& g = l->game;
    const int n = static_cast<int>(state.range(0)), view = static_cast<int>(state.range(1));
    if (l->spawned != n || l->view != view) {
        Spawn(g, n);
        Stand(g, view);
        l->wave = g.enemies;
        l->player = g.player;
        for (int i = 0; i < 3; ++i) SceneOnly(*l);   // programs compiled, buffers made
        l->spawned = n;
        l->view = view;
    }
    g.shadows.lightVector = Vector3{8500.0f, 1500.0f, 5500.0f};
    g.shadows.plainFill = state.range(2) == 0;
    return l;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Shadows(benchmark::State& state) {
    Level* l = Prepare(state);
    if (!l) return;
    Game& g = l->game;
    if (const char* shot = std::getenv("TARNIX_BENCH_SHOT")) {
        // A look at the frame being timed: TARNIX_BENCH_SHOT=PREFIX writes PREFIX-N-V.png.
        SceneOnly(*l);
        DrawShadows(g);
        DarkenShadows(g);
        const Image img = g.device().ReadFrame();
        const std::string path = std::string(shot) + "-" + std::to_string(state.range(0)) + "-" +
                                 std::to_string(state.range(1)) + "-" + std::to_string(state.range(2)) + ".png";
        stbi_write_png(path.c_str(), img.width, img.height, 4, img.rgba.data(), img.width * 4);
    }
    for (auto _ : state) {
        SceneOnly(*l);
        const auto t0 = std::chrono::steady_clock::now();
        DrawShadows(g);
        DarkenShadows(g);
        glFinish();
        state.SetIterationTime(Seconds(t0));
    }
}

void BM_ShadowsCpu(benchmark::State& state) {
    Level* l = Prepare(state);
    if (!l) return;
    Game& g = l->game;
    for (auto _ : state) {
        SceneOnly(*l);
        std::unique_ptr<Device> gl(std::move(g.engine.device));
        g.engine.device.reset(&l->nothing);
        l->nothing.ClearLog();
        const auto t0 = std::chrono::steady_clock::now();
        DrawShadows(g);
        state.SetIterationTime(Seconds(t0));
        // Triangles sent to each of the two passes, over all instances.
        double triangles = 0;
        for (const std::string& line : l->nothing.log)
            if (line.rfind("DrawPrimitiveUP 4 ", 0) == 0) triangles += std::atof(line.c_str() + 18) / 2;
        state.counters["triangles"] = triangles;
        g.engine.device.release();
        g.engine.device = std::move(gl);
    }
}

void BM_DarkenQuad(benchmark::State& state) {
    Level* l = Prepare(state);
    if (!l) return;
    Game& g = l->game;
    for (auto _ : state) {
        SceneOnly(*l);
        DrawShadows(g);
        glFinish();
        const auto t0 = std::chrono::steady_clock::now();
        DarkenShadows(g);
        glFinish();
        state.SetIterationTime(Seconds(t0));
    }
}

// What the volumes' two passes touch, in pixels (an occlusion query over DrawShadows):
// "drawn" every fragment rasterised inside the scissor, "counting" those in front of the
// frame's depth, the only ones that change the stencil. The time is DrawShadows alone.
void BM_VolumeFill(benchmark::State& state) {
    Level* l = Prepare(state);
    if (!l) return;
    Game& g = l->game;
    GLuint query = 0;
    glGenQueries(1, &query);
    auto samples = [&](bool depthTest) {
        SceneOnly(*l);
        g.device().SetRenderState(RenderState::ZEnable, depthTest ? 1 : 0);
        glBeginQuery(GL_SAMPLES_PASSED, query);
        const auto t0 = std::chrono::steady_clock::now();
        DrawShadows(g);
        glFinish();
        const double seconds = Seconds(t0);
        glEndQuery(GL_SAMPLES_PASSED);
        g.device().SetRenderState(RenderState::ZEnable, 1);
        DarkenShadows(g);   // which also ends the scissor the clipped volumes turned on
        GLuint n = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &n);
        return std::pair{double(n), seconds};
    };
    for (auto _ : state) {
        const auto counting = samples(true);
        state.SetIterationTime(counting.second);
        state.counters["counting"] = counting.first;
        state.counters["drawn"] = samples(false).first;
    }
    glDeleteQueries(1, &query);
}

void Waves(benchmark::internal::Benchmark* b) {
    for (int clipped : {0, 1})
        for (int view : {0, 1, 2})
            for (int n : {1, 2, 10, 30}) b->Args({n, view, clipped});
    // A fixed count: each iteration draws a whole frame besides the part it times.
    b->ArgNames({"instances", "view", "clipped"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
}

}   // namespace

BENCHMARK(BM_Shadows)->Apply(Waves);
BENCHMARK(BM_ShadowsCpu)->Apply(Waves);
BENCHMARK(BM_DarkenQuad)->Apply(Waves);
BENCHMARK(BM_VolumeFill)->Apply(Waves);
BENCHMARK_MAIN();
