// One frame of a scene shaped like the demo's at 1024x768: a lit, fogged, textured
// level of ~5,000 triangles with two torch lights, ~100 point sprites, a shadow
// volume of ~500 triangles counted twice, the darkening quad, the HUD text and a
// present. Run with LP_NUM_THREADS=2 under xvfb-run to see CI's llvmpipe speed.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>
#include "platform/gfx/gl/gl_backend.h"
#include "platform/gfx/maths.h"
#include "platform/gfx/mesh.h"
#include "platform/sys/sdl/sdl_system.h"

namespace {

// Members are destroyed in reverse order, so the font, textures and mesh go before the device, the
// device before its backend, and the SDL system last. Keep the declarations in this order.
struct Scene {
    std::unique_ptr<SdlSystem> system;
    std::unique_ptr<GlBackend> backend;
    std::unique_ptr<Device> dev;
    Mesh level;
    TexturePtr wall, flame;
    FontPtr font;
    std::vector<MeshVertex> sprites;
    // Bare x, y, z triples, nine floats to a triangle.
    std::vector<float> volume;
    ScreenVertex quad[4];
};

// Returns null and fills why if the window, backend or device throws. Only that part is guarded;
// an exception from the later steps reaches the caller.
std::unique_ptr<Scene> MakeScene(std::string* why) {
    auto s = std::make_unique<Scene>();
    try {
        s->system = std::make_unique<SdlSystem>();
        s->system->CreateRunWindow("tarnix gl bench", 1024, 768);
        s->backend = std::make_unique<GlBackend>(*s->system);
        PresentParameters pp;
        pp.backBufferWidth = 1024;
        pp.backBufferHeight = 768;
        pp.windowed = true;
        s->dev = s->backend->CreateDevice(pp, 0x20);
    } catch (const std::exception& e) {
        *why = e.what();
        return nullptr;
    }
    Device& d = *s->dev;
    // A room: floor and walls tessellated into a grid, ~5,000 triangles, filling the view.
    auto grid = [&](Vector3 o, Vector3 u, Vector3 v, Vector3 n, int cells) {
        // The three surfaces share one mesh, so each grid's indices start after the vertices
        // already there: 0 for the floor, 841 for the ceiling, 1,682 for the far wall.
        const uint16_t base = static_cast<uint16_t>(s->level.vertices.size());
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i) {
                const float a = float(i) / cells, b = float(j) / cells;
                s->level.vertices.push_back({o.x + u.x * a + v.x * b, o.y + u.y * a + v.y * b,
                                             o.z + u.z * a + v.z * b, n.x, n.y, n.z, a * 8, b * 8});
            }
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                // k is the cell's corner and r the one in the next row. The floor's first cell has
                // k = 0 and r = 29, giving triangles 0, 29, 1 and 1, 29, 30.
                const uint16_t k = static_cast<uint16_t>(base + j * (cells + 1) + i);
                const uint16_t r = static_cast<uint16_t>(k + cells + 1);
                s->level.indices.insert(s->level.indices.end(),
                                        {k, r, uint16_t(k + 1), uint16_t(k + 1), r, uint16_t(r + 1)});
                s->level.attributes.insert(s->level.attributes.end(), {0, 0});
            }
    };
    grid({-2000, 0, -500}, {4000, 0, 0}, {0, 0, 4000}, {0, 1, 0}, 28);       // floor
    // Running v towards negative z reverses the winding, which turns the triangles downwards. With
    // v positive the ceiling would be culled from inside the room.
    grid({-2000, 800, 3500}, {4000, 0, 0}, {0, 0, -4000}, {0, -1, 0}, 28);   // ceiling
    grid({-2000, 0, 3000}, {4000, 0, 0}, {0, 800, 0}, {0, 0, -1}, 20);       // far wall
    Image img;
    img.width = img.height = 256;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) img.rgba.insert(img.rgba.end(), {uint8_t(x), uint8_t(y), uint8_t(128), 255});
    s->wall = d.CreateTexture(img, 6, "wall");
    Image fl;
    fl.width = fl.height = 32;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Alpha fades from the centre to nothing at 16 texels: the texel at 15, 15 gets 243,
            // the corners 0. The test on r also keeps a negative value out of the conversion to
            // uint8_t.
            const float r = std::hypot(x - 15.5f, y - 15.5f) / 16;
            fl.rgba.insert(fl.rgba.end(), {255, 160, 40, uint8_t(r < 1 ? 255 * (1 - r) : 0)});
        }
    s->flame = d.CreateTexture(fl, 1, "flame");
    s->font = d.CreateFont(16);
    // Two fires of 51 sprites, which DrawFrame draws separately. The cycles of 7, 13 and 5 only
    // repeat together after 455, so no two sprites share a position.
    for (int i = 0; i < 102; ++i)
        s->sprites.push_back({390.0f + (i % 7) * 3, 230.0f + (i % 13) * 4, 1190.0f + (i % 5) * 3, 0, 0, 0, 0, 0});
    // A shadow volume: a fan of 250 quads (500 triangles) reaching from a ring to the floor.
    for (int i = 0; i < 250; ++i) {
        const float a0 = i * 6.2832f / 250, a1 = (i + 1) * 6.2832f / 250;
        const float x0 = 150 * std::cos(a0), z0 = 1500 + 150 * std::sin(a0);
        const float x1 = 150 * std::cos(a1), z1 = 1500 + 150 * std::sin(a1);
        // The lower edge is moved by -400, -100, 200 and lies below the floor at height 0, so the
        // sides cut through the floor and leave a shadow on it. Each quad is split into two
        // triangles.
        const float t[6][3] = {{x0, 300, z0},
                               {x1, 300, z1},
                               {x0 - 400, -100, z0 + 200},
                               {x1, 300, z1},
                               {x1 - 400, -100, z1 + 200},
                               {x0 - 400, -100, z0 + 200}};
        for (auto& v : t) s->volume.insert(s->volume.end(), {v[0], v[1], v[2]});
    }
    // Strip order: top left, top right, bottom left, bottom right. The colour is black at about
    // half alpha.
    s->quad[0] = {0, 0, 0, 1, 0x7F000000, 0, 0, 0};
    s->quad[1] = {1024, 0, 0, 1, 0x7F000000, 0, 0, 0};
    s->quad[2] = {0, 768, 0, 1, 0x7F000000, 0, 0, 0};
    s->quad[3] = {1024, 768, 0, 1, 0x7F000000, 0, 0, 0};

    // The fixed states the game sets at start.
    d.SetVertexShader(Fvf::Mesh);
    d.SetRenderState(RenderState::Lighting, 1);
    d.SetTextureStageState(0, TextureStageState::MipFilter, 2);
    d.SetRenderState(RenderState::ZEnable, 1);
    d.SetRenderState(RenderState::CullMode, Cull::CCW);
    d.SetTextureStageState(0, TextureStageState::MagFilter, 2);
    d.SetTextureStageState(0, TextureStageState::MinFilter, 2);
    d.SetRenderState(RenderState::PointSpriteEnable, 1);
    d.SetRenderState(RenderState::PointScaleEnable, 1);
    // Render states take 32-bit integers, so float values are passed as their bit patterns.
    d.SetRenderState(RenderState::PointSize, FloatBitsU(6));
    d.SetRenderState(RenderState::PointScaleA, FloatBitsU(0.5f));
    d.SetRenderState(RenderState::PointScaleB, FloatBitsU(0.5f));
    d.SetRenderState(RenderState::PointScaleC, FloatBitsU(0.5f));
    d.SetRenderState(RenderState::AlphaBlendEnable, 1);
    d.SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    d.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    d.SetTransform(TransformType::Projection, MatrixPerspectiveFovLH(1.3955556f, 1.0f, 1.0f, 18000.0f));
    d.SetTransform(TransformType::View, MatrixLookAtLH({0, 200, 0}, {0, 200, 1}, {0, 1, 0}));
    d.SetRenderState(RenderState::FogEnable, 1);
    d.SetRenderState(RenderState::FogVertexMode, 3);
    d.SetRenderState(RenderState::FogTableMode, 3);
    d.SetRenderState(RenderState::FogColor, PackColor(0.15f, 0.15f, 0.15f, 0));
    d.SetRenderState(RenderState::FogStart, FloatBitsU(100));
    // The far wall stands at 3000, so it is only partly fogged.
    d.SetRenderState(RenderState::FogEnd, FloatBitsU(6000));
    d.SetRenderState(RenderState::Ambient, PackColor(0.1f, 0.1f, 0.1f, 1));
    for (int i = 0; i < 2; ++i) {
        Light l;
        l.diffuse = {0.9f, 0.4f, 0.2f, 1};
        l.position = {i ? 560.0f : 350.0f, 250, i ? 1050.0f : 150.0f};
        l.range = i ? 1200.0f : 1600.0f;
        // Brightness is divided by a0 + a1 * d + a2 * d * d. At a distance of 500 that is 0.9 +
        // 0.01 + 0.5 = 1.41, or about 71 percent of full strength.
        l.attenuation0 = 0.9f;
        l.attenuation1 = 0.00002f;
        l.attenuation2 = 0.000002f;
        d.SetLight(i, l);
        d.LightEnable(i, true);
    }
    return s;
}

// TARNIX_BENCH_PARTS, a bit mask, keeps only some of the frame's parts, to see what
// each one costs: 1 level, 2 fires, 4 shadow volumes, 8 darkening quad, 16 text,
// 32 present. The clear always runs. Unset, the whole frame is drawn.
int Parts() {
    const char* e = std::getenv("TARNIX_BENCH_PARTS");
    // An empty value counts as unset. Text that is not a number reads as 0, which leaves only the
    // clear.
    return e && *e ? std::atoi(e) : 63;
}

// Draws the level first, then the blended fires, the stencil count, the darkening and the text.
// MakeScene sets the fixed states only once, so the vertex format, lighting, blending, culling and
// depth writes changed here have to be put back before the next frame.
void DrawFrame(Scene& s, int frame) {
    Device& d = *s.dev;
    // The mask drops draw calls and the present only; the state changes of a part left out still
    // run and still cost time.
    const int parts = Parts();
    d.Clear(7, 0, 1.0f, 0);
    d.BeginScene();
    Material m;
    m.diffuse = m.ambient = {1, 1, 1, 1};
    d.SetTexture(0, s.wall.get());
    d.SetMaterial(m);
    if (parts & 1) s.level.DrawSubset(0);
    // Fires.
    d.SetRenderState(RenderState::Lighting, 0);
    // The source factor stays SrcAlpha, so only the destination factor has to be changed and
    // restored.
    d.SetRenderState(RenderState::DestBlend, Blend::DestAlpha);
    d.SetTexture(0, s.flame.get());
    if (parts & 2) d.DrawPrimitiveUP(PrimitiveType::PointList, 51, s.sprites.data(), 32);
    // Starts at the second half of the sprites; 2 * 51 must match the 102 that MakeScene makes.
    // The stride of 32 is the eight floats of a vertex.
    if (parts & 2) d.DrawPrimitiveUP(PrimitiveType::PointList, 51, s.sprites.data() + 51, 32);
    d.SetRenderState(RenderState::Lighting, 1);
    d.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    // Shadows.
    d.SetRenderState(RenderState::ZWriteEnable, 0);
    d.SetRenderState(RenderState::StencilEnable, 1);
    d.SetRenderState(RenderState::ShadeMode, Shade::Flat);
    d.SetRenderState(RenderState::StencilFunc, Cmp::Always);
    d.SetRenderState(RenderState::StencilRef, 1);
    d.SetRenderState(RenderState::StencilPass, StencilOp::Incr);
    // Zero and One leave the picture's colour as it was, so the volume marks nothing but the
    // stencil.
    d.SetRenderState(RenderState::SrcBlend, Blend::Zero);
    d.SetRenderState(RenderState::DestBlend, Blend::One);
    d.SetVertexShader(Fvf::Xyz);
    d.SetTexture(0, nullptr);
    const uint32_t tris = static_cast<uint32_t>(s.volume.size() / 9);
    // The first pass adds one for each front face that passes the depth test. Depth writes are
    // off, so the volume can't hide its own far side.
    if (parts & 4) d.DrawPrimitiveUP(PrimitiveType::TriangleList, tris, s.volume.data(), 12);
    d.SetRenderState(RenderState::CullMode, Cull::CW);
    d.SetRenderState(RenderState::StencilPass, StencilOp::Decr);
    // The second pass takes one off for each visible back face. A surface behind the whole volume
    // gets +1 and -1 and ends at 0; one inside it gets only the +1 and counts as shadowed.
    if (parts & 4) d.DrawPrimitiveUP(PrimitiveType::TriangleList, tris, s.volume.data(), 12);
    d.SetRenderState(RenderState::CullMode, Cull::CCW);
    d.SetRenderState(RenderState::ShadeMode, Shade::Gouraud);
    d.SetRenderState(RenderState::ZWriteEnable, 1);
    // The stencil test stays on for the darkening quad, which reads the counts.
    d.SetRenderState(RenderState::StencilEnable, 1);
    d.SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    d.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    d.SetTextureStageState(0, TextureStageState::AlphaOp, TexOp::Modulate);
    d.SetTextureStageState(0, TextureStageState::AlphaArg2, TexArg::Diffuse);
    // The reference is still 1, and the test is reference against stored count, so the quad
    // darkens only pixels with a count of 1 or more.
    d.SetRenderState(RenderState::StencilFunc, Cmp::LessEqual);
    d.SetRenderState(RenderState::StencilPass, StencilOp::Keep);
    d.SetVertexShader(Fvf::Screen);
    if (parts & 8) d.DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, s.quad, 32);
    // Switched off before the text, which would otherwise appear only over shadowed pixels.
    d.SetRenderState(RenderState::StencilEnable, 0);
    // The number runs from 0 to 6, so the text differs from one frame to the next.
    if (parts & 16)
        d.DrawText(*s.font, std::to_string(frame % 7), Rect{20, 730, 1024, 0}, kTextNoClip, 0xFFFFFFFF);
    // The next frame begins with the level, which needs the mesh format again.
    d.SetVertexShader(Fvf::Mesh);
    d.EndScene();
    if (parts & 32) d.Present();
}

void BM_DemoLikeFrame(benchmark::State& state) {
    std::string why;
    // Static because the library may call this function several times while it settles on an
    // iteration count; the window and device are then made only once.
    static std::unique_ptr<Scene> scene = MakeScene(&why);
    if (!scene) {
        state.SkipWithError(("no GL device: " + why).c_str());
        return;
    }
    // DrawSubset is given no device, so the mesh has to hold the pointer before the first frame.
    scene->level.device = scene->dev.get();
    int frame = 0;
    DrawFrame(*scene, frame++);   // programs compiled outside the timing
    if (const char* shot = std::getenv("TARNIX_BENCH_SHOT")) {
        // A look at the frame being timed, as a binary PPM.
        Image img = scene->dev->ReadFrame();
        // A path that can't be opened is passed over without a message, and the timing goes ahead.
        if (FILE* f = std::fopen(shot, "wb")) {
            std::fprintf(f, "P6 %d %d 255\n", img.width, img.height);
            // Pixels are four bytes apart but only three are written, since this format has no
            // alpha.
            for (size_t i = 0; i < img.rgba.size(); i += 4) std::fwrite(&img.rgba[i], 1, 3, f);
            std::fclose(f);
        }
    }
    for (auto _ : state) {
        DrawFrame(*scene, frame++);
        // GL may queue work and return early; waiting here charges the rendering to the frame that
        // asked for it.
        glFinish();
    }
}

}   // namespace

BENCHMARK(BM_DemoLikeFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
