// What each part of a real frame costs: the playthrough script played on the GL device
// at 1024x768 up to one of its frames (TARNIX_BENCH_FRAME, default 650: the fight in
// the temple hall), then that frame drawn again and again, the parts left out in turn
// so the machine's drift hits every mode alike. Each draw is RenderFrame (the scene,
// the overlays and the present) followed by glFinish; a part's cost is the time with
// everything less the time without it. The game's state moves a little between the
// draws (the enemies keep walking), as it would from one frame to the next. Times are
// lower quartiles of each mode's draws.
// TARNIX_BENCH_PARTS (a bit mask: 1 level, 2 enemies, 4 weapon, 8 fires, 16 shadows,
// 32 bullet-time overlay) keeps only some of the modes. Run under xvfb-run with
// LP_NUM_THREADS=2, one frame per run, e.g. for f in 456 650 961 1921 2701; do
// TARNIX_BENCH_FRAME=$f LP_NUM_THREADS=2 xvfb-run -a build/bench/playthrough_frame_bench; done
// TARNIX_BENCH_DATA names another program folder (the larger level of
// bench/gl/large_level.sh, say); a saving's cost is a run with TARNIX_GL_PLAIN naming it
// against one without, taking turns.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "bench/support/real_game.h"
#include "game/frame/errors.h"
#include "platform/sys/files.h"
#include "tools/replay/script.h"

namespace {

enum Part : int { Level = 1, Enemies = 2, Weapon = 4, Fires = 8, Shadows = 16, BulletTimeOverlay = 32 };
struct Mode {
    const char* name;
    int without;
};
const Mode kModes[] = {{"all", 0},
                       {"level", Level},
                       {"enemies", Enemies},
                       {"weapon", Weapon},
                       {"fires", Fires},
                       {"shadows", Shadows},
                       {"bullet_time", BulletTimeOverlay},
                       {"bare", Level | Enemies | Weapon | Fires | Shadows | BulletTimeOverlay}};

int EnvInt(const char* name, int fallback) {
    const char* e = std::getenv(name);
    return e && *e ? std::atoi(e) : fallback;
}

// Draws the frame once without the given parts, and puts the game back as it was.
double DrawWithout(Game& g, int without) {
    MeshPtr level = g.world.levelMesh.mesh;
    EnemyTable& uriel = g.enemies.kinds[EnemyKind::Uriel];
    EnemyTable& bones = g.enemies.kinds[EnemyKind::Bones];
    const uint8_t urielCount = uriel.enemyCount, bonesCount = bones.enemyCount;
    const uint8_t weapon = g.weapons.primaryWeapon;
    const bool effectsDisabled = g.settings.effectsDisabled;
    const bool shadows = g.settings.volumetricShadows;
    const bool bulletTime = g.bulletTime.bulletTimeActive;
    if (without & Level) g.world.levelMesh.mesh = nullptr;
    if (without & Enemies) uriel.enemyCount = bones.enemyCount = 0;
    if (without & Weapon) g.weapons.primaryWeapon = 0;   // kind 0 holds nothing
    if (without & Fires) g.settings.effectsDisabled = true;
    if (without & Shadows) g.settings.volumetricShadows = false;
    if (without & BulletTimeOverlay) g.bulletTime.bulletTimeActive = false;
    const auto t0 = std::chrono::steady_clock::now();
    RenderFrame(g);
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    g.world.levelMesh.mesh = level;
    uriel.enemyCount = urielCount;
    bones.enemyCount = bonesCount;
    g.weapons.primaryWeapon = weapon;
    g.settings.effectsDisabled = effectsDisabled;
    g.settings.volumetricShadows = shadows;
    g.bulletTime.bulletTimeActive = bulletTime;
    return ms;
}

void PlaythroughFrame(benchmark::State& state) {
    const std::string scriptPath = std::string(TARNIX_SOURCE_DIR) + "/tests/playthrough/playthrough.txt";
    std::string text, error;
    if (const FileReadResult read = ReadRegularFile(scriptPath, text); !read.ok) {
        state.SkipWithError(("cannot read " + scriptPath + ": " + read.why).c_str());
        return;
    }
    // Seeded before anything runs, as tarnix-replay seeds it by default.
    const char* data = std::getenv("TARNIX_BENCH_DATA");
    std::unique_ptr<RealGame> real = StartRealGame(state, data && *data ? data : TARNIX_DIST_DIR,
                                                   "Meshes/Tempio/Caverne.x", [](Game& g) { g.random.Seed(1); });
    if (!real) return;
    if (!LoadScript(text, real->input, error)) {
        state.SkipWithError((scriptPath + ": " + error).c_str());
        return;
    }
    Game& g = *real->game;
    const int target = EnvInt("TARNIX_BENCH_FRAME", 650);
    try {
        for (int frame = 0; frame <= target; ++frame) {
            real->input.BeginFrame(frame);
            RunFrame(g);
        }
    } catch (const ProgramEnded&) {
        state.SkipWithError("the playthrough ended before that frame");
        return;
    }
    glFinish();
    state.SetLabel("frame " + std::to_string(target) + " at x " +
                   std::to_string(static_cast<int>(g.player.playerX)) + " z " +
                   std::to_string(static_cast<int>(g.player.playerZ)));

    const int mask = EnvInt("TARNIX_BENCH_PARTS", 63);
    std::vector<Mode> modes;
    for (const Mode& m : kModes)
        if (m.without == 0 || (m.without & mask) == m.without || std::string(m.name) == "bare") modes.push_back(m);
    std::vector<std::vector<double>> times(modes.size());
    long turn = 0;
    for (auto _ : state) {
        const size_t m = static_cast<size_t>(turn++) % modes.size();
        times[m].push_back(DrawWithout(g, modes[m].without));
    }
    // The lower quartile: a shared machine only ever adds time, in bursts that the
    // median of a few hundred draws still feels.
    auto quartile = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + v.size() / 4, v.end());
        return v[v.size() / 4];
    };
    const double all = quartile(times[0]);
    state.counters["all_ms"] = all;
    for (size_t m = 1; m < modes.size(); ++m) {
        const double without = quartile(times[m]);
        if (std::string(modes[m].name) == "bare") state.counters["bare_ms"] = without;
        else state.counters[std::string(modes[m].name) + "_cost_ms"] = all - without;
    }
}

}   // namespace

BENCHMARK(PlaythroughFrame)->Unit(benchmark::kMillisecond)->Iterations(800);
BENCHMARK_MAIN();
