// The real game on the GL device, started the way the program starts it (run window,
// StartUp, Inizio, the music opened), on a manual clock with scripted input and no
// sound: the fixture of the benchmarks that cost rendered frames of the demo level.
#pragma once
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "platform/gfx/gl/gl_backend.h"
#include "platform/sys/sdl/sdl_system.h"

struct RealGame {
    SdlSystem system;
    GlBackend graphics{system};
    ManualClock clock{0, 1};
    ScriptedInput input;
    NullMusicBackend music;
    NullSoundBackend sound;
    Platform platform;
    std::unique_ptr<Game> game;

    // Throws what the window, the device or the start-up throws. `beforeStart` sees the
    // game before anything of it runs (to seed it as the runner does, say).
    RealGame(const std::string& programFolder, const char* caption,
             const std::function<void(Game&)>& beforeStart = {}) {
        platform.paths = PortablePaths(programFolder);
        platform.clock = &clock;
        platform.system = &system;
        platform.input = &input;
        platform.graphics = &graphics;
        platform.sound = &sound;
        platform.music = &music;
        // A window of the back buffer's size, never one that takes the whole screen.
        setenv("TARNIX_WINDOWED", "1", 0);
        game = std::make_unique<Game>(platform);
        if (beforeStart) beforeStart(*game);
        system.CreateRunWindow(caption, 312, 213);
        StartUp(*game);
        // The one-shot timer starts the game, as in the program and the runner.
        while (!PollTimer1(*game)) clock.Spin();
        game->frame.timer1Enabled = false;
        Inizio(*game);
        PrepareFrameLoop(*game);
    }
};

// The real game on `programFolder` for a benchmark, or null with the benchmark skipped: when
// the folder lacks `needs` (a file of the demo content) or the window, device or start-up fails.
inline std::unique_ptr<RealGame> StartRealGame(benchmark::State& state, const std::string& programFolder,
                                               const std::string& needs,
                                               const std::function<void(Game&)>& beforeStart = {}) {
    if (!std::filesystem::exists(programFolder + "/" + needs)) {
        state.SkipWithError("the demo content is not built");
        return nullptr;
    }
    try {
        return std::make_unique<RealGame>(programFolder, "TarnixEngine - Run", beforeStart);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}
