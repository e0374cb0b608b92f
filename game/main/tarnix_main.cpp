// tarnix: the game program. Opens the run window, waits for its start timer,
// runs the start-up sequence and the frame loop until the game ends.
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "platform/gfx/gl/gl_backend.h"
#include "platform/input/sdl/sdl_input.h"
#include "platform/sys/paths.h"
#include "platform/sys/sdl/sdl_system.h"

static const char* kUsage =
    "usage: tarnix [--options] [--debug-keys]\n"
    "  --options     open the options dialog first\n"
    "  --debug-keys  enable the developer keys A, S, D and G\n";

int main(int argc, char** argv) {
    bool debugKeys = false, options = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--debug-keys") debugKeys = true;
        else if (a == "--options") options = true;
        else if (a == "--help" || a == "-h") { std::fputs(kUsage, stdout); return 0; }
        else { std::fprintf(stderr, "tarnix: unknown option %s\n%s", a.c_str(), kUsage); return 2; }
    }
    if (options) {
        std::fprintf(stderr, "tarnix: the options dialog is not part of this build yet\n");
        return 0;
    }

    SystemClock clock;
    std::unique_ptr<SdlSystem> system;
    try {
        system = std::make_unique<SdlSystem>();
        // Without a display SDL falls back to drivers that show nothing; a player
        // would see a game running invisibly. Only an explicit choice gets them.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && !std::getenv("SDL_VIDEODRIVER") &&
            (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
            throw SystemError("no display: DISPLAY or WAYLAND_DISPLAY is not set (set SDL_VIDEODRIVER=offscreen to run without one)");
        system->CreateRunWindow("TarnixEngine - Run", 312, 213);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnix: cannot open the run window: %s\n", e.what());
        return 1;
    }
    GlBackend graphics(*system);
    SdlInput input;
    system->SetEventObserver([&input](const SDL_Event& e) {
        if (e.type == SDL_MOUSEWHEEL) input.AddWheel(e.wheel.y * 120);
    });
    NullSoundBackend sound;
    NullMusicBackend music;

    Platform platform;
    platform.programFolder = ProgramFolder();
    platform.clock = &clock;
    platform.system = system.get();
    platform.input = &input;
    platform.graphics = &graphics;
    platform.sound = &sound;
    platform.music = &music;

    Game g(platform);
    g.options.debugKeys = debugKeys;
    g.random.Seed(static_cast<uint64_t>(SDL_GetPerformanceCounter()));
    try {
        StartUp(g);
        // The window system runs until the one-shot timer starts the game.
        for (;;) {
            if (!system->PumpMessages()) return 0;
            if (PollTimer1(g)) break;
            SDL_Delay(5);
        }
        Inizio(g);
        FrameLoop(g);
    } catch (const ProgramEnded&) {
    } catch (const std::exception& e) {
        system->ShowCursor(true);
        system->MessageBox("TarnixEngine", e.what());
        return 1;
    }
    return 0;
}
