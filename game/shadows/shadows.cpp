// Shadow volumes counted into the stencil buffer, then one darkening quad.
#include <algorithm>
#include <climits>
#include <exception>
#include "game/frame/bindings.h"
#include "game/frame/game.h"
#include "game/shadows/shadows.h"

namespace {

template <typename T>
void GrowTo(std::vector<T>& v, size_t n) {
    if (v.size() < n) v.resize(n);
}

// InitShadows skips a failing step and goes on with the next one.
template <typename Step>
void Try(Step step) {
    try {
        step();
    } catch (const std::exception&) {}
}

}   // namespace

void ReserveShadowArrays(Shadows& s, uint32_t f, uint32_t n) {
    GrowTo(s.shadowVertexCopy, size_t{n} + 1);
    for (auto* v : {&s.shadowIndex0, &s.shadowIndex1, &s.shadowIndex2}) GrowTo(*v, size_t{f} + 1);
    for (auto* v : {&s.shadowCorner0, &s.shadowCorner1, &s.shadowCorner2}) GrowTo(*v, size_t{f} + 1);
    GrowTo(s.shadowEdgeList, size_t{f} * 6 + 1);
    GrowTo(s.shadowVolumeVertices, std::max<size_t>(kShadowVolumeVectors, size_t{f} * 18 + 1));
    GrowTo(s.countingVolume, s.shadowVolumeVertices.size());
}

void InitShadows(Game& g) {
    Shadows& s = g.shadows;
    Try([&] {
        const float w = static_cast<float>(g.settings.widthOffset + 1024);
        const float h = static_cast<float>(g.settings.heightOffset + 768);
        const float corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
        for (int k = 0; k < 4; ++k)
            s.shadowQuad[k] = ScreenVertex{corners[k][0], corners[k][1], 0.0f, 1.0f, 0x7F000000u, 0u, 0.0f, 0.0f};
    });
    for (uint8_t kind : {EnemyKind::Uriel, EnemyKind::Bones, EnemyKind::Head}) {
        Try([&] {
            const MeshPtr& mesh = g.enemies.kinds[kind].instanceMesh[0].mesh;
            if (!mesh) return;
            const uint32_t f = mesh->GetNumFaces();
            std::vector<int16_t> table(size_t{f} * 3 + 1, 0);
            if (!mesh->ReadIndices(table.data(), 0, size_t{f} * 6)) return;
            int32_t largest = -1;
            // A negative entry (an index of 32768 or more, sign-extended) can name no vertex.
            for (size_t k = 0; k < size_t{f} * 3; ++k)
                largest = table[k] < 0 ? INT32_MAX : std::max<int32_t>(largest, table[k]);
            s.shadowIndexTable[kind] = std::move(table);
            s.indexTableLargest[kind] = largest;
            ReserveShadowArrays(s, f, mesh->GetNumVertices());
        });
    }
}

namespace {

// The quads of the current volume that can count somewhere, packed together, and the
// rectangle they can count in. A quad that can count nowhere draws nothing that lasts.
void PackCountingQuads(Shadows& s) {
    const Vector3* volume = s.shadowVolumeVertices.data();
    Rect all;
    int32_t kept = 0;
    for (int32_t e = 0; e < s.shadowEdgeCount; ++e) {
        const Rect r = EdgeScreenRect(s.clip, volume + 6 * e);
        if (IsEmpty(r)) continue;
        all = Union(all, r);
        std::copy(volume + 6 * e, volume + 6 * e + 6, s.countingVolume.data() + 6 * kept);
        ++kept;
    }
    s.volumeRect = all;
    s.countingEdges = kept;
}

// One pass over the current volume: whole, or what can count inside its rectangle.
void DrawVolumePass(Device& d, const Shadows& s) {
    if (s.cutThisVolume) {
        if (s.clipThisFrame) d.SetScissorRect(s.volumeRect);
        if (s.cutTriangles > 0)
            d.DrawPrimitiveUP(PrimitiveType::TriangleList, static_cast<uint32_t>(s.cutTriangles),
                              s.cutVolume.data(), sizeof(Vector3));
        return;
    }
    if (!s.clipThisFrame) {
        // upper / 3 rounded; the upper bound is always a multiple of six.
        const uint32_t triangles = static_cast<uint32_t>(s.shadowVolumeUpper / 3);
        // A silhouette-free instance would draw nothing; the call is not made at all.
        if (triangles > 0)
            d.DrawPrimitiveUP(PrimitiveType::TriangleList, triangles, s.shadowVolumeVertices.data(),
                              sizeof(Vector3));
        return;
    }
    if (s.countingEdges == 0) return;
    d.SetScissorRect(s.volumeRect);
    d.DrawPrimitiveUP(PrimitiveType::TriangleList, static_cast<uint32_t>(2 * s.countingEdges),
                      s.countingVolume.data(), sizeof(Vector3));
}

}   // namespace

void RenderShadowVolume(Game& g) {
    Device& d = g.device();
    const Shadows& s = g.shadows;
    d.SetRenderState(RenderState::ZWriteEnable, 0);
    d.SetRenderState(RenderState::StencilEnable, 1);
    d.SetRenderState(RenderState::ShadeMode, Shade::Flat);
    d.SetRenderState(RenderState::StencilFunc, Cmp::Always);
    d.SetRenderState(RenderState::StencilZFail, StencilOp::Keep);
    d.SetRenderState(RenderState::StencilFail, StencilOp::Keep);
    d.SetRenderState(RenderState::StencilRef, 1);
    d.SetRenderState(RenderState::StencilMask, 0xFFFFFFFFu);
    d.SetRenderState(RenderState::StencilWriteMask, 0xFFFFFFFFu);
    d.SetRenderState(RenderState::StencilPass, StencilOp::Incr);
    // Blending stays on for the whole program, so these keep the colour buffer as it is.
    d.SetRenderState(RenderState::SrcBlend, Blend::Zero);
    d.SetRenderState(RenderState::DestBlend, Blend::One);
    d.SetVertexShader(Fvf::Xyz);
    d.SetTexture(0, nullptr);
    DrawVolumePass(d, s);
    d.SetRenderState(RenderState::CullMode, Cull::CW);
    d.SetRenderState(RenderState::StencilPass, StencilOp::Decr);
    d.SetVertexShader(Fvf::Xyz);
    DrawVolumePass(d, s);
    d.SetRenderState(RenderState::CullMode, Cull::CCW);
    d.SetRenderState(RenderState::ShadeMode, Shade::Gouraud);
    d.SetRenderState(RenderState::ZWriteEnable, 1);
    d.SetRenderState(RenderState::StencilEnable, 0);
}

void DrawShadows(Game& g) {
    Shadows& s = g.shadows;
    KernelLibraries& k = *g.kernels;
    s.clipThisFrame = PrepareShadowClip(g, s.clip);
    s.darkenRect = Rect{};
    s.eyeView = MakeEyeView(g.engine.viewMatrix, g.engine.projectionMatrix);
    s.eyeCount = 0;
    s.darkenWhole = false;
    const Rect screen{0, 0, static_cast<int32_t>(g.device().Width()), static_cast<int32_t>(g.device().Height())};
    if (s.clipThisFrame) g.device().SetRenderState(RenderState::ScissorTestEnable, 1);
    for (uint8_t kind : {EnemyKind::Bones, EnemyKind::Uriel, EnemyKind::Head}) {
        const EnemyTable& t = g.enemies.kinds[kind];
        const std::vector<int16_t>& table = s.shadowIndexTable[kind];
        for (int i = 0; i < t.enemyCount && i < kMaxInstances; ++i) {
            const MeshPtr& mesh = t.instanceMesh[i].mesh;
            if (t.instances[i].removed || !mesh) continue;
            const uint32_t n = mesh->GetNumVertices();
            // Every instance is a copy of instance 0, whose faces the table holds; a table
            // that names a vertex this mesh lacks is not handed to the kernels.
            const uint32_t f = std::min<uint32_t>(mesh->GetNumFaces(),
                                                  table.empty() ? 0 : static_cast<uint32_t>(table.size() / 3));
            if (f > 0 && s.indexTableLargest[kind] >= static_cast<int64_t>(n)) continue;
            ReserveShadowArrays(s, f, n);
            mesh->ReadVertices(s.shadowVertexCopy.data(), 0, size_t{n} * sizeof(MeshVertex));
            for (uint32_t j = 0; j < f; ++j) {
                s.shadowIndex0[j] = table[3 * j];
                s.shadowIndex1[j] = table[3 * j + 1];
                s.shadowIndex2[j] = table[3 * j + 2];
            }
            const int32_t faces = static_cast<int32_t>(f);
            k.GetDatiOmbra(s.shadowVertexCopy.data(), faces, s.shadowCorner0.data(), s.shadowCorner1.data(),
                           s.shadowCorner2.data(), s.shadowIndex0.data(), s.shadowIndex1.data(),
                           s.shadowIndex2.data());
            s.shadowEdgeCount = 0;
            k.Shadow(s.shadowVertexCopy.data(), &s.lightVector, faces, s.shadowVolumeVertices.data(),
                     s.shadowEdgeList.data(), s.shadowIndex0.data(), s.shadowIndex1.data(), s.shadowIndex2.data(),
                     s.shadowCorner0.data(), s.shadowCorner1.data(), s.shadowCorner2.data(), &s.shadowEdgeCount);
            s.shadowVolumeUpper = 6 * s.shadowEdgeCount;
            const VolumeSource source{s.shadowVertexCopy.data(),
                                      static_cast<int32_t>(n),
                                      s.shadowIndex0.data(),
                                      s.shadowIndex1.data(),
                                      s.shadowIndex2.data(),
                                      faces,
                                      s.lightVector,
                                      s.shadowVolumeVertices.data(),
                                      s.shadowEdgeCount};
            const VolumeAtEye at = StandAtEye(s.eyeView, source);
            s.cutThisVolume = at.stand == EyeStand::Reaching;
            if (s.cutThisVolume) s.cutTriangles = CutAtEye(s.eyeView, source, s.cutVolume);
            if (at.stand == EyeStand::Holding) s.eyeCount += at.count;
            // Either way some pixels may lie in this volume's shadow with no face of it
            // in front of them: the count is right everywhere, the darkening goes everywhere.
            s.darkenWhole = s.darkenWhole || at.stand != EyeStand::Clear;
            if (s.clipThisFrame) {
                if (s.cutThisVolume) s.volumeRect = screen;
                else PackCountingQuads(s);
                s.darkenRect = Union(s.darkenRect, s.volumeRect);
            }
            RenderShadowVolume(g);
        }
    }
    s.cutThisVolume = false;
}

void DarkenShadows(Game& g) {
    Device& d = g.device();
    d.SetRenderState(RenderState::StencilEnable, 1);
    d.SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    d.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    d.SetTextureStageState(0, TextureStageState::ColorArg1, TexArg::Texture);
    d.SetTextureStageState(0, TextureStageState::ColorArg2, TexArg::Diffuse);
    d.SetTextureStageState(0, TextureStageState::ColorOp, TexOp::Modulate);
    d.SetTextureStageState(0, TextureStageState::AlphaArg1, TexArg::Texture);
    d.SetTextureStageState(0, TextureStageState::AlphaArg2, TexArg::Diffuse);
    d.SetTextureStageState(0, TextureStageState::AlphaOp, TexOp::Modulate);
    Shadows& s = g.shadows;
    const uint32_t offset = static_cast<uint32_t>(s.eyeCount) & 0xFF;
    if (offset == 0) {
        d.SetRenderState(RenderState::StencilRef, 1);
        // Passes where 1 <= the count: every pixel that some volume left non-zero.
        d.SetRenderState(RenderState::StencilFunc, Cmp::LessEqual);
    } else {
        // Every view ray starts inside `offset` volumes, which the count left out: a lit
        // pixel holds -offset, in eight bits.
        d.SetRenderState(RenderState::StencilRef, (256 - offset) & 0xFF);
        d.SetRenderState(RenderState::StencilFunc, Cmp::NotEqual);
    }
    d.SetRenderState(RenderState::StencilPass, StencilOp::Keep);
    d.SetVertexShader(Fvf::Screen);
    d.SetTexture(0, nullptr);
    d.SetMaterial(Material{});
    if (s.darkenWhole)
        s.darkenRect = Rect{0, 0, static_cast<int32_t>(d.Width()), static_cast<int32_t>(d.Height())};
    // Clipped, the stencil is 0 outside every volume's rectangle: nothing to darken there.
    if (s.clipThisFrame && !IsEmpty(s.darkenRect)) d.SetScissorRect(s.darkenRect);
    if (!s.clipThisFrame || !IsEmpty(s.darkenRect))
        d.DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, s.shadowQuad.data(), sizeof(ScreenVertex));
    d.SetRenderState(RenderState::StencilEnable, 0);
    if (s.clipThisFrame) d.SetRenderState(RenderState::ScissorTestEnable, 0);
    s.clipThisFrame = false;
}
