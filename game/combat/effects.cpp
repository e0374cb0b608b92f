// Torch fires as point sprites, their textures, and the light jitter.
#include <string>
#include "game/audio/audio.h"
#include "game/combat/combat.h"
#include "game/frame/game.h"
#include "game/world/mesh_record.h"

namespace {

constexpr int kSpritesPerFire = 51;
constexpr uint8_t kFireSlots = 5;

MeshVertex* FireSprites(Fires& f, int fire) { return &f.fireSprites[static_cast<size_t>(kSpritesPerFire) * fire]; }

// Flames climb by a random step and drop back to the bed once above their ceiling.
void Climb(Game& g, MeshVertex* sprites, int first, int last, float ceiling, float base) {
    for (int j = first; j <= last; ++j) {
        float& y = sprites[j].y;
        y = static_cast<float>(y + g.random.Next() * 4.0);
        if (y > ceiling) y = base;
    }
}

void AnimateFires(Game& g) {
    Fires& f = g.fires;
    for (int fire = 0; fire < f.fireCount && fire < kFireSlots; ++fire) {
        MeshVertex* s = FireSprites(f, fire);
        const float base = s[0].y;
        Climb(g, s, 26, 44, base + 60.0f, base);
        Climb(g, s, 45, 50, base + 90.0f, base);
    }
}

}   // namespace

void Bitmap(Game& g) {
    Fires& f = g.fires;
    auto load = [&](const std::string& name) {
        return LoadTexture(g, g.DataPath("\\Textures\\Effects\\" + name));
    };
    f.smokeTextureA = load("SmokeA.tga");
    f.smokeTextureB = load("SmokeB.tga");
    f.smokeTextureC = load("SmokeC.tga");
    f.flashTextureA = load("ThompA.tga");
    f.flashTextureB = load("ThompB.tga");
    for (int i = 0; i < 7; ++i) f.fireFrameTextures[i] = load("spr00" + std::to_string(i) + ".tga");
    // Loaded once here rather than in every frame of the dive: the picture never changes.
    g.bulletTime.bulletTimeOverlay = load("BT.tga");
}

void CreateFire(Game& g, float x, float y, float z) {
    Fires& f = g.fires;
    // Five slots and five sound channels: a fire beyond them is not lit, and the
    // ones already burning are kept.
    if (f.fireCount >= kFireSlots) return;
    const uint8_t fire = f.fireCount;
    MeshVertex* s = FireSprites(f, fire);
    float sign = 0;
    for (int j = 0; j < kSpritesPerFire; ++j) {
        // Even sprites scatter up to 10 towards -x and -z; odd ones sit on the centre.
        sign = sign == 0 ? -1.0f : 0.0f;
        const double r1 = g.random.Next(), r2 = g.random.Next();
        s[j].x = static_cast<float>((r1 * 10 + s[j].x) * sign + x);
        s[j].y = y;
        s[j].z = static_cast<float>((r2 * 10 + s[j].z) * sign + z);
    }
    PlayPositionalSound(g, g.DataPath("\\Sounds\\Obj\\Fuoco.wav"), x, 0.0f, z, 600.0f, fire, true);
    f.fireCount = static_cast<uint8_t>(f.fireCount + 1);
}

void DrawFires(Game& g) {
    Fires& f = g.fires;
    Device& d = g.device();
    AnimateFires(g);
    // The back buffer has no alpha, so DESTALPHA reads as one: the flames add onto
    // the scene, weighted by the texture's alpha.
    d.SetRenderState(RenderState::Lighting, 0);
    d.SetRenderState(RenderState::DestBlend, Blend::DestAlpha);
    // Added light needs no order, but a sprite writing depth, its clear corners too,
    // hid the flames drawn after it behind a square.
    d.SetRenderState(RenderState::ZWriteEnable, 0);
    d.SetTexture(0, f.fireFrameTextures[f.fireFrame].get());
    for (int fire = 0; fire < f.fireCount && fire < kFireSlots; ++fire)
        if (f.fireHidden[fire] == 0)
            d.DrawPrimitiveUP(PrimitiveType::PointList, kSpritesPerFire, FireSprites(f, fire), sizeof(MeshVertex));
    d.SetRenderState(RenderState::ZWriteEnable, 1);
    d.SetRenderState(RenderState::Lighting, 1);
    d.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    f.fireTick = static_cast<uint8_t>(f.fireTick + 1);
    if (f.fireFrame > 5) f.fireFrame = 0;
    if (f.fireTick > 2) {
        f.fireFrame = static_cast<uint8_t>(f.fireFrame + 1);
        f.fireTick = 0;
    }
}

void FlickerLights(Game& g, uint8_t channel, uint8_t light) {
    Fires& f = g.fires;
    auto component = [channel](Light& l) -> float& {
        return channel == 1 ? l.diffuse.g : channel == 2 ? l.diffuse.b : l.diffuse.r;
    };
    const size_t first = light == 0 ? 0 : light, last = light == 0 ? 5 : light;
    for (size_t i = first; i <= last && i < g.engine.lights.size(); ++i) {
        float& c = component(g.engine.lights[i]);
        c = static_cast<float>(c + f.lightFlickerSign * g.random.Next());
        if (c > 8) c = 1;
        if (c < 0) c = 1;
    }
    // Alternate calls push down and up: a random walk without drift.
    f.lightFlickerToggle = f.lightFlickerToggle == 0 ? -1 : 0;
    f.lightFlickerSign = f.lightFlickerToggle == -1 ? -1 : 1;
}
