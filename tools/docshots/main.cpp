// tarnix-docshots PROGRAM_FOLDER OUT_DIR: starts the game on the GL device and
// photographs the demo level from a few standing points, through the real
// start-up and frame loop (the eye is placed, then two frames run); then the
// enemy wave in the temple hall, one frame with shadows and the same without.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "game/world/world.h"
#include "platform/gfx/gl/gl_backend.h"
#include "platform/sys/sdl/sdl_system.h"

struct Shot {
    const char* file;
    float x, z, yaw, lookUp, floor = 0;
};

// Points on the floor of the demo level (eye 200 above it), headings in degrees.
static const Shot kShots[] = {
    {"start.png", 0, 0, -90, 0},
    {"torch0.png", -60, -180, 37, 0.1f},     // back across the start cave to torch 0
    {"torch1.png", -80, -760, -27, 0.05f},   // along the gallery to torch 1
    {"doorway.png", -150, -1300, 180, 0},
    {"hall.png", -900, -1300, 200, 0.1f},
    {"ledge.png", -800, -100, 185, -0.5f},      // the pit chamber's ledge and the drop
    {"pit.png", -1700, -150, 12, 0.3f, -450},   // from the pit floor back to the ledge and the stair
};

// The wave in the hall, Uriel and Bones between the pillars, the light ahead and
// to the right, so their shadows run towards the eye.
static const Shot kWaveShot = {nullptr, -1938, -1942, 25, -0.25f};

static void Stand(Game& g, const Shot& s) {
    PlayerState& p = g.player;
    p.playerX = s.x;
    p.playerZ = s.z;
    p.playerY = s.floor + 200;
    p.yaw = s.yaw;
    p.lookDeltaX = static_cast<float>(std::cos(s.yaw * kDegToRad));
    p.lookDeltaZ = static_cast<float>(std::sin(s.yaw * kDegToRad));
    p.lookTargetY = p.playerY + s.lookUp;
    // The weapon in hand keeps a yaw of its own, turned by the mouse with the view's
    // (0 at the start, heading -90); set it too, or it stays pointing down the gallery.
    g.weapons.weaponYaw = s.yaw + 90;
    g.world.floorY = s.floor;
}

static bool Save(Game& g, const std::string& path) {
    Image img = g.device().ReadFrame();
    if (!stbi_write_png(path.c_str(), img.width, img.height, 4, img.rgba.data(), img.width * 4)) {
        std::fprintf(stderr, "tarnix-docshots: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

// One frame drawn twice, with the shadows and without: the enemies' state and
// vertices are put back between the two, since drawing a frame also moves them.
static bool ShadowPair(Game& g, const std::string& dir) {
    g.world.triggerPending[0] = true;
    RunTriggers(g);
    Stand(g, kWaveShot);
    for (int i = 0; i < 3; ++i) RunFrame(g);
    const EnemyTables saved = g.enemies;
    std::vector<std::vector<MeshVertex>> vertices;
    for (const EnemyTable& t : g.enemies.kinds)
        for (const MeshRecord& r : t.instanceMesh)
            vertices.push_back(r.mesh ? r.mesh->vertices : std::vector<MeshVertex>{});
    g.settings.volumetricShadows = true;
    RenderFrame(g);
    if (!Save(g, dir + "/shadows-on.png")) return false;
    g.enemies = saved;
    size_t k = 0;
    for (EnemyTable& t : g.enemies.kinds)
        for (MeshRecord& r : t.instanceMesh)
            if (r.mesh) {
                r.mesh->vertices = vertices[k++];
                r.mesh->MarkVerticesChanged();
            } else {
                ++k;
            }
    g.settings.volumetricShadows = false;
    RenderFrame(g);
    return Save(g, dir + "/shadows-off.png");
}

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
        platform.paths = PortablePaths(argv[1]);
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
            Stand(g, s);
            for (int i = 0; i < 3; ++i) RunFrame(g);
            if (!Save(g, std::string(argv[2]) + "/" + s.file)) return 1;
        }
        if (!ShadowPair(g, argv[2])) return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnix-docshots: %s\n", e.what());
        return 1;
    }
    return 0;
}
