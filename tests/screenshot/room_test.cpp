// A fixture room drawn through the frame loop on the GL device, with the fog,
// ambient light and two torch lights the game sets at start-up, compared with a
// reference picture (TARNIX_UPDATE_REFERENCES=1 writes it anew).
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <sstream>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/graphics/graphics.h"
#include "game/world/mesh_record.h"
#include "platform/gfx/gl/gl_backend.h"
#include "platform/gfx/image.h"
#include "platform/gfx/maths.h"
#include "platform/sys/sdl/sdl_system.h"
#include "gl/gl_test_support.h"
#include "support/test_game.h"

namespace {
// Builds its inputs in memory, a box as .x text and a small TGA texture, writes them into the test
// game's folder and loads them through the game's own mesh loader. Lights, fog and view are then
// set by hand, two frames are run and the last one is read back. That picture either becomes the
// new reference, ending the test as skipped, or is compared by the share of pixels that differ.
// Window, GL backend and game are created in that order and destroyed in reverse.
struct V {
    float x, y, z;
};

// An axis-aligned box seen from inside: six faces, each wound so that it faces inwards.
std::string RoomX(V lo, V hi) {
    struct Face {
        V corner[4];
        V normal;
    };
    const Face faces[] = {
        {{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}}, {0, 1, 0}},
        {{{lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}, {0, -1, 0}},
        {{{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}}, {1, 0, 0}},
        {{{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}}, {-1, 0, 0}},
        {{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}}, {0, 0, 1}},
        {{{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}, {0, 0, -1}},
    };
    std::ostringstream verts, faceList, normals, uvs;
    int n = 0;
    for (const Face& f : faces) {
        V a = f.corner[0], b = f.corner[1], c = f.corner[2];
        V u{b.x - a.x, b.y - a.y, b.z - a.z}, w{c.x - a.x, c.y - a.y, c.z - a.z};
        V cr{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        // The cross product of the first two edges shows which way the corners wind. For the floor
        // it points down, against the normal (0, 1, 0), so the order is flipped; the ceiling lists
        // its corners the same way but has normal (0, -1, 0), so it stays.
        bool flip = cr.x * f.normal.x + cr.y * f.normal.y + cr.z * f.normal.z < 0;
        int order[4] = {0, 1, 2, 3};
        if (flip) {
            // Swapping corners 1 and 3 reverses the winding yet still walks round the edge of the
            // quad, so the split along 0-2 below stays valid.
            order[1] = 3;
            order[3] = 1;
        }
        for (int i = 0; i < 4; ++i) {
            const V& p = f.corner[order[i]];
            // Vertex 23 is the last of 24 and closes the list with a second semicolon; the others
            // are followed by a comma.
            verts << p.x << ";" << p.y << ";" << p.z << ";" << (n + i == 23 ? ";" : ",") << "\n";
            normals << f.normal.x << ";" << f.normal.y << ";" << f.normal.z << ";" << (n + i == 23 ? ";" : ",")
                    << "\n";
            // Goes by output position, not by corner, so each face repeats the texture four times
            // each way whatever its size.
            float tu = (i == 1 || i == 2) ? 4.0f : 0.0f, tv = (i >= 2) ? 4.0f : 0.0f;
            uvs << tu << ";" << tv << ";" << (n + i == 23 ? ";" : ",") << "\n";
        }
        faceList << "3;" << n << "," << n + 1 << "," << n + 2 << ";,\n";
        faceList << "3;" << n << "," << n + 2 << "," << n + 3 << ";" << (n == 20 ? ";" : ",") << "\n";
        n += 4;
    }
    std::ostringstream x;
    // Faces share no vertices (6 x 4 = 24), which keeps the normals flat. Normals are written in
    // vertex order, so the same face list indexes both.
    x << "xof 0303txt 0032\nMesh room {\n24;\n"
      << verts.str() << "12;\n"
      << faceList.str() << "MeshNormals {\n24;\n"
      << normals.str() << "12;\n"
      << faceList.str() << "}\n"
      << "MeshTextureCoords {\n24;\n"
      << uvs.str() << "}\n"
      << "MeshMaterialList {\n1;\n12;\n0,0,0,0,0,0,0,0,0,0,0,0;\n"
      << "Material {\n0.9;0.85;0.8;1.0;;\n8.0;\n0.0;0.0;0.0;;\n0.0;0.0;0.0;;\n"
      << "TextureFilename { \"stone.tga\"; }\n}\n}\n}\n";
    return x.str();
}

// A 16 x 16 uncompressed 24-bit TGA: a stone checker.
std::string CheckerTga() {
    // The 18-byte header stays zero except for image type, width, height and bits per pixel; 16
    // fits in the low byte of each size.
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = 16;
    t[14] = 16;
    t[16] = 24;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            unsigned char v = ((x / 4 + y / 4) % 2) ? 200 : 120;
            // TGA stores blue, green, red, so the light squares come out as red 210, green 200,
            // blue 190.
            t += static_cast<char>(v - 10);
            t += static_cast<char>(v);
            t += static_cast<char>(v + 10);
        }
    return t;
}

// Share of pixels with a colour channel off by more than the tolerance; alpha is ignored. Both
// images must have the same, non-zero size.
double Difference(const Image& a, const Image& b, int tolerance) {
    size_t bad = 0, n = static_cast<size_t>(a.width) * a.height;
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(a.rgba[i * 4 + c]) - int(b.rgba[i * 4 + c])) > tolerance) {
                ++bad;
                // A pixel counts once, however many channels differ.
                break;
            }
    return static_cast<double>(bad) / static_cast<double>(n);
}
}   // namespace

TEST(Screenshot, FixtureRoomWithFogAndTorchLights) {
    setenv("TARNIX_WINDOWED", "1", 1);
    // The window outlives the game, whose device is destroyed first.
    std::unique_ptr<SdlSystem> sys;
    try {
        OutsideLibraryAllocations quiet;
        sys = std::make_unique<SdlSystem>();
        sys->CreateRunWindow("TarnixEngine - Run", 320, 240);
    } catch (const SystemError& e) { GTEST_SKIP() << "needs a display: " << e.what(); }
    GlBackend gl(*sys);
    TestGame t;
    // Borrowed pointers: both objects are declared before the test game and so outlive it.
    t.platform.system = sys.get();
    t.platform.graphics = &gl;
    t.folder.Write("Textures/Caverne/stone.tga", CheckerTga());
    const std::string room = t.folder.Write("Meshes/room.x", RoomX({-800, 0, -1600}, {1200, 600, 800}));

    Game& g = t.g();
    StartUp(g);
    g.settings = DefaultGameSettings();
    // 320 + 704 = 1024 and 240 + 528 = 768, so change these together with the sizes given to the
    // window and EngineInit.
    g.settings.widthOffset = -704;   // 320 x 240 keeps the test quick
    g.settings.heightOffset = -528;
    {
        OutsideLibraryAllocations quiet;
        EngineInit(g, 320, 240);
    }
    LoadMeshRecord(g, g.world.levelMesh, room, true, true);
    g.world.levelMesh.mesh = OptimizeMesh(g, g.world.levelMesh.mesh);
    for (Material& m : g.world.levelMesh.materials) m.ambient = m.diffuse;
    // Taken after OptimizeMesh has replaced the pointer, so that collision and drawing use the
    // same mesh.
    g.world.collisionMesh = g.world.levelMesh.mesh;
    SetupFog(g, FogMode::Linear, PackColor(0.15f, 0.15f, 0.15f, 0.0f), 100.0f, 6000.0f, 1.0f);
    g.device().SetRenderState(RenderState::Ambient, PackColor(0.1f, 0.1f, 0.1f, 1.0f));
    SetupPointLight(g, 0, 0.9f, 0.4f, 0.2f, 350.0f, 250.0f, 150.0f, 1600.0f);
    SetupPointLight(g, 1, 0.9f, 0.4f, 0.2f, 560.0f, 250.0f, -1050.0f, 1200.0f);
    g.player.yaw = -60.0f;   // towards the second torch
    // The look direction is stored apart from the yaw and must agree with it: -60 degrees gives
    // about (0.5, -0.87).
    g.player.lookDeltaX = static_cast<float>(std::cos(g.player.yaw * kDegToRad));
    g.player.lookDeltaZ = static_cast<float>(std::sin(g.player.yaw * kDegToRad));
    try {
        for (int i = 0; i < 2; ++i) RunFrame(g);
    } catch (const ProgramEnded&) { FAIL() << "the game ended"; }
    Image shot = g.device().ReadFrame();
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);

    const std::string ref = std::string(TARNIX_REFERENCE_DIR) + "/room.png";
    // Only the variable's presence counts, so even a value of 0 rewrites the reference.
    if (std::getenv("TARNIX_UPDATE_REFERENCES")) {
        ASSERT_TRUE(stbi_write_png(ref.c_str(), shot.width, shot.height, 4, shot.rgba.data(), shot.width * 4));
        GTEST_SKIP() << "wrote " << ref;
    }
    // Saved before any comparison, so the picture is there to look at when a check below fails.
    stbi_write_png("room-actual.png", shot.width, shot.height, 4, shot.rgba.data(), shot.width * 4);
    Image expected = LoadImageFile(ref);
    // Difference indexes both pictures by the first one's size, so a mismatch has to stop the test
    // here.
    ASSERT_EQ(expected.width, shot.width);
    ASSERT_EQ(expected.height, shot.height);
    // Pictures were identical across llvmpipe thread counts; the tolerance is for
    // drivers that round differently.
    EXPECT_LT(Difference(shot, expected, 12), 0.01) << "see room-actual.png in the test folder";
}
