// tarnix-docshots PROGRAM_FOLDER OUT_DIR: starts the game on the GL device and
// photographs the demo level from a few standing points, through the real
// start-up and frame loop (the eye is placed, then two frames run).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "platform/gfx/gl/gl_backend.h"
#include "platform/sys/sdl/sdl_system.h"

struct Shot { const char* file; float x, z, yaw, lookUp; };

// Points on the floor of the demo level (eye 200 above it), headings in degrees.
static const Shot kShots[] = {
    {"start.png", 0, 0, -90, 0},
    {"torch0.png", -60, -180, 37, 0.1f},       // back across the start cave to torch 0
    {"torch1.png", -80, -760, -27, 0.05f},     // along the gallery to torch 1
    {"doorway.png", -150, -1300, 180, 0},
    {"hall.png", -900, -1300, 200, 0.1f},
};

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarnix-docshots PROGRAM_FOLDER OUT_DIR\n");
        return 2;
    }
    setenv("TARNIX_WINDOWED", "1", 0);
    try {
        SdlSystem system;
        GlBackend graphics(system);
        ManualClock clock(0, 1);
        ScriptedInput input;
        NullMusicBackend music;
        NullSoundBackend sound;
        Platform platform;
        platform.programFolder = argv[1];
        platform.clock = &clock;
        platform.system = &system;
        platform.input = &input;
        platform.graphics = &graphics;
        platform.sound = &sound;
        platform.music = &music;
        Game g(platform);
        system.CreateRunWindow("TarnixEngine - Run", 312, 213);
        StartUp(g);
        Inizio(g);
        PrepareFrameLoop(g);
        for (const Shot& s : kShots) {
            PlayerState& p = g.player;
            p.playerX = s.x;
            p.playerZ = s.z;
            p.playerY = 200;
            p.yaw = s.yaw;
            p.lookDeltaX = static_cast<float>(std::cos(s.yaw * kDegToRad));
            p.lookDeltaZ = static_cast<float>(std::sin(s.yaw * kDegToRad));
            p.lookTargetY = p.playerY + s.lookUp;
            g.world.floorY = 0;
            for (int i = 0; i < 3; ++i) RunFrame(g);
            Image img = g.device().ReadFrame();
            std::string path = std::string(argv[2]) + "/" + s.file;
            if (!stbi_write_png(path.c_str(), img.width, img.height, 4, img.rgba.data(), img.width * 4)) {
                std::fprintf(stderr, "tarnix-docshots: cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s\n", path.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnix-docshots: %s\n", e.what());
        return 1;
    }
    return 0;
}
