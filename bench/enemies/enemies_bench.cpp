// The enemies' game logic of one frame with every table full: 10 instances of each
// kind, alerted, hunting the player across the demo level's temple hall. One
// iteration is one frame's UpdateAlertLevel, EnemyAttacks and UpdateEnemies (sight
// rays and search, wall rays, keyframe fetch, blend, floor ray, turn and vertex write).
// Every 500 frames the wave starts again, untimed, so the instances stay spread and
// alive rather than all standing in the player.
#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>
#include "game/combat/combat.h"
#include "game/enemies/enemies.h"
#include "game/frame/bindings.h"
#include "game/frame/frame.h"
#include "game/world/world.h"
#include "support/test_game.h"

namespace {
constexpr float kPlayerX = -1400, kPlayerZ = -1350;
constexpr int kCycle = 500;

// Floor points of the hall clear of its pillars and at least 300 from the player.
std::vector<std::pair<int32_t, int32_t>> SpawnPoints() {
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int32_t z = -2450; z <= -850; z += 200)
        for (int32_t x = -2150; x <= -650; x += 150) {
            bool clear = std::hypot(x - kPlayerX, z - kPlayerZ) > 300;
            for (double px : {-950.0, -1850.0})
                for (double pz : {-1050.0, -1650.0, -2250.0}) clear = clear && std::hypot(x - px, z - pz) > 160;
            if (clear) points.emplace_back(x, z);
        }
    return points;
}

struct Hall {
    TestGame t;
    Game& g = t.g();
    std::vector<std::pair<int32_t, int32_t>> points = SpawnPoints();

    bool Load(std::string* why) {
        const std::string dist = TARNIX_DIST_DIR;
        if (!std::filesystem::exists(dist + "/Meshes/Enemy/Uriel.avf")) {
            *why = "the demo content is not built";
            return false;
        }
        t.platform.paths = PortablePaths(dist);   // read only
        g.kernels = std::make_shared<KernelLibraries>(dist);
        StartUp(g);
        EngineInit(g, 1024, 768);
        t.device().keepLog = false;
        CaricaLivelloDemo(g);
        CaricaOggetti(g);
        CaricaArmi(g);
        PrecaricaNemico(g);
        PlayerState& p = g.player;
        p.playerX = kPlayerX;
        p.playerZ = kPlayerZ;
        p.playerY = p.lookTargetY = 200;
        PoseHeldWeapon(g, 0);   // the body the sight rays look for
        return true;
    }
    void Wave() {
        for (EnemyTable& tab : g.enemies.kinds) tab.enemyCount = 0;
        size_t next = 0;
        for (uint8_t kind = 0; kind < kEnemyKinds; ++kind)
            for (int i = 0; i < kMaxInstances; ++i, ++next) {
                const auto& [x, z] = points[(next * 7) % points.size()];
                SpawnEnemies(g, EnemyKindName(kind), x, 0, z, 1);
            }
        g.enemies.enemiesActive = true;
    }
    int Alive() const {
        int n = 0;
        for (const EnemyTable& tab : g.enemies.kinds)
            for (int i = 0; i < tab.enemyCount; ++i) n += tab.instances[i].removed ? 0 : 1;
        return n;
    }
};

// Loads the hall, starts the wave and runs `frame` once per iteration, starting the
// wave again (untimed) every kCycle frames.
template <typename Fn>
void RunFrames(benchmark::State& state, Fn frame) {
    Hall h;
    std::string why;
    if (!h.Load(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    h.Wave();
    long frames = 0, alive = 0;
    for (auto _ : state) {
        frame(h.g);
        alive += h.Alive();
        if (++frames % kCycle == 0) {
            state.PauseTiming();
            h.Wave();
            state.ResumeTiming();
        }
    }
    state.counters["alive"] = benchmark::Counter(double(alive) / double(frames));
}

void AlertedWave(benchmark::State& state) {
    RunFrames(state, [](Game& g) {
        g.player.playerHealth = 100;
        UpdateAlertLevel(g);
        EnemyAttacks(g);
        UpdateEnemies(g);
        g.frame.framesThisSecond = (g.frame.framesThisSecond + 1) % 50;
    });
}
BENCHMARK(AlertedWave)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The playback part alone: 30 AnimateEnemy calls at the alerted walk.
void PlaybackOnly(benchmark::State& state) {
    RunFrames(state, [](Game& g) {
        for (uint8_t kind = 0; kind < kEnemyKinds; ++kind)
            for (uint8_t i = 0; i < kMaxInstances; ++i)
                if (!g.enemies.kinds[kind].instances[i].removed) AnimateEnemy(g, kind, i, 0, 0.1f);
    });
}
BENCHMARK(PlaybackOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
}   // namespace

BENCHMARK_MAIN();
