// What the two real enemies cost a rendered frame: the game on the GL device, the wave
// spawned, the eye in the temple hall where both wanderers are in view (the view of
// docs/enemies-hall-1.png). Frames take turns between three modes so the machine's
// drift hits them alike: no enemies, the enemies without shadows, the enemies with
// shadows. Each frame is the whole RunFrame followed by glFinish.
// Run under xvfb-run with LP_NUM_THREADS=2 for CI's llvmpipe speed.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include "game/enemies/enemies.h"
#include "game/graphics/graphics.h"
#include "game/world/world.h"
#include "bench/support/real_game.h"

namespace {
enum Mode { NoEnemies, EnemiesNoShadows, EnemiesAndShadows, ModeCount };

void HallFrame(benchmark::State& state) {
    std::unique_ptr<RealGame> real = StartRealGame(state, TARNIX_DIST_DIR, "Meshes/Enemy/Uriel.avf");
    if (!real) return;
    Game& g = *real->game;
    g.world.triggerPassed[0] = g.world.triggerPending[0] = true;
    RunTriggers(g);
    PlayerState& p = g.player;
    p.playerX = -567;
    p.playerZ = -1735;
    p.playerY = p.lookTargetY = 200;
    p.yaw = -194;
    p.lookDeltaX = static_cast<float>(std::cos(p.yaw * kDegToRad));
    p.lookDeltaZ = static_cast<float>(std::sin(p.yaw * kDegToRad));
    for (int i = 0; i < 20; ++i) RunFrame(g);
    glFinish();

    const bool shadows = g.settings.volumetricShadows;
    double total[ModeCount] = {}, count[ModeCount] = {};
    long frame = 0;
    for (auto _ : state) {
        const Mode m = static_cast<Mode>(frame++ % ModeCount);
        const uint8_t n = m == NoEnemies ? 0 : 1;
        g.enemies.kinds[EnemyKind::Uriel].enemyCount = n;
        g.enemies.kinds[EnemyKind::Bones].enemyCount = n;
        g.settings.volumetricShadows = m == EnemiesAndShadows && shadows;
        const auto t0 = std::chrono::steady_clock::now();
        RunFrame(g);
        glFinish();
        total[m] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        count[m] += 1;
    }
    auto avg = [&](Mode m) { return count[m] ? total[m] / count[m] : 0.0; };
    state.counters["none_ms"] = avg(NoEnemies);
    state.counters["enemies_ms"] = avg(EnemiesNoShadows);
    state.counters["enemies_shadows_ms"] = avg(EnemiesAndShadows);
    state.counters["enemies_cost_ms"] = avg(EnemiesNoShadows) - avg(NoEnemies);
    state.counters["with_shadows_cost_ms"] = avg(EnemiesAndShadows) - avg(NoEnemies);
}
BENCHMARK(HallFrame)->Unit(benchmark::kMillisecond)->Iterations(600);
}   // namespace

BENCHMARK_MAIN();
