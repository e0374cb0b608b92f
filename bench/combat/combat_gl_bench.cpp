// What the combat parts cost a rendered frame: the game on the GL device at 1024x768,
// at the start, looking down the gallery at the far torch. Frames take turns between
// the parts, so the machine's drift hits them alike: nothing of ours, the fires, the
// held weapon, the shotgun smoke, the Thompson flash, the bullet-time overlay, and all
// of them (the overlays one at a time, as the game draws them). Each frame is the whole
// RunFrame followed by glFinish; a part's cost is its mode's mean less the bare one's.
// TARNIX_BENCH_PARTS (a bit mask: 1 fires, 2 weapon, 4 smoke, 8 flash, 16 bullet time)
// keeps only some of the modes. Run under xvfb-run with LP_NUM_THREADS=2.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>
#include "game/combat/combat.h"
#include "bench/support/real_game.h"

namespace {

enum Part : int { Fires = 1, Weapon = 2, Smoke = 4, Flash = 8, BulletTimeOverlay = 16 };
struct Mode {
    const char* name;
    int parts;
};
const Mode kModes[] = {{"bare", 0},
                       {"fires", Fires},
                       {"weapon", Weapon},
                       {"smoke", Weapon | Smoke},
                       {"flash", Weapon | Flash},
                       {"bullet_time", BulletTimeOverlay},
                       {"all", Fires | Weapon | Smoke | BulletTimeOverlay}};

int PartsMask() {
    const char* e = std::getenv("TARNIX_BENCH_PARTS");
    return e ? std::atoi(e) : 31;
}

// Sets the game up to draw exactly the parts asked for in the next frame.
void Arrange(Game& g, int parts) {
    g.settings.effectsDisabled = !(parts & Fires);
    // Kind 0 holds nothing: no weapon drawn or posed.
    g.weapons.primaryWeapon = (parts & Flash) ? 2 : (parts & Weapon) ? 1 : 0;
    g.weapons.primaryAmmo[1] = g.weapons.primaryAmmo[2] = 50;
    g.fireCycle.muzzleEffectActive = (parts & (Smoke | Flash)) != 0;
    // Hold the overlays in the frames where they draw a picture.
    g.fires.smokeFrame = 2;
    g.fires.flashFrame = 1;
    g.bulletTime.bulletTimeActive = (parts & BulletTimeOverlay) != 0;
}

void CombatFrame(benchmark::State& state) {
    std::unique_ptr<RealGame> real = StartRealGame(state, TARNIX_DIST_DIR, "Meshes/Armi/ShotgunR.x");
    if (!real) return;
    Game& g = *real->game;
    for (int i = 0; i < 20; ++i) RunFrame(g);
    glFinish();

    const int mask = PartsMask();
    std::vector<Mode> modes;
    for (const Mode& m : kModes)
        if ((m.parts & ~mask) == 0) modes.push_back(m);
    std::vector<double> total(modes.size()), count(modes.size());
    long frame = 0;
    for (auto _ : state) {
        const size_t m = static_cast<size_t>(frame++) % modes.size();
        Arrange(g, modes[m].parts);
        const auto t0 = std::chrono::steady_clock::now();
        RunFrame(g);
        glFinish();
        total[m] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        count[m] += 1;
    }
    const double bare = count[0] ? total[0] / count[0] : 0.0;
    state.counters["bare_ms"] = bare;
    for (size_t m = 1; m < modes.size(); ++m)
        if (count[m]) state.counters[std::string(modes[m].name) + "_cost_ms"] = total[m] / count[m] - bare;
}
BENCHMARK(CombatFrame)->Unit(benchmark::kMillisecond)->Iterations(1400);

}   // namespace

BENCHMARK_MAIN();
