// The real game on the GL device, started the way the program starts it (run window,
// StartUp, Inizio, the music opened), on a manual clock with scripted input and no
// sound: the fixture of the benchmarks that cost rendered frames of the demo level.
#pragma once
#include <cstdlib>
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

    // Throws what the window, the device or the start-up throws.
    RealGame(const std::string& programFolder, const char* caption) {
        platform.programFolder = programFolder;
        platform.clock = &clock;
        platform.system = &system;
        platform.input = &input;
        platform.graphics = &graphics;
        platform.sound = &sound;
        platform.music = &music;
        // A window of the back buffer's size, never one that takes the whole screen.
        setenv("TARNIX_WINDOWED", "1", 0);
        game = std::make_unique<Game>(platform);
        system.CreateRunWindow(caption, 312, 213);
        StartUp(*game);
        Inizio(*game);
        PrepareFrameLoop(*game);
    }
};
