// The view from the player's eye, the projection, fog and the torch lights.
#include "game/combat/combat.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "platform/gfx/maths.h"

void UpdateViewMatrix(Game& g) {
    const PlayerState& p = g.player;
    Vector3 eye = MakeVector(p.playerX, p.playerY, p.playerZ);
    Vector3 target = MakeVector(p.playerX + p.lookDeltaX, p.lookTargetY, p.playerZ + p.lookDeltaZ);
    Vector3 up = MakeVector(0, 1, 0);
    // During a bullet-time dive the dive owns the view (it tilts the up vector); in
    // every other frame, bullet time or not, the view follows the eye.
    if (!IsDiving(g)) {
        g.engine.viewMatrix = MatrixLookAtLH(eye, target, up);
        g.device().SetTransform(TransformType::View, g.engine.viewMatrix);
    }
    g.player.lookHeightOffset = p.lookTargetY - p.playerY;
}

Matrix ProjectionMatrix(int16_t viewDistance) {
    // The far plane was a 16-bit product: steps above 18 overflowed into nonsense
    // (a negative far plane). Clamp to the largest product that fits instead.
    int32_t product = static_cast<int32_t>(viewDistance) * 1800;
    if (product > 32767) product = 32767;
    if (product < 1800) product = 1800;   // 0 or negative steps: the nearest sensible view
    const float fovY = static_cast<float>(80 * 3.14 / 180);
    return MatrixPerspectiveFovLH(fovY, 1.0f, 1.0f, static_cast<float>(product));
}

void SetupFog(Game& g, int32_t mode, uint32_t colour, float start, float end, float density) {
    Device& d = g.device();
    d.SetRenderState(RenderState::FogEnable, 1);
    d.SetRenderState(RenderState::FogVertexMode, static_cast<uint32_t>(mode));
    d.SetRenderState(RenderState::FogTableMode, static_cast<uint32_t>(mode));
    d.SetRenderState(RenderState::FogColor, colour);
    d.SetRenderState(RenderState::FogStart, static_cast<uint32_t>(FloatBits(start)));
    d.SetRenderState(RenderState::FogEnd, static_cast<uint32_t>(FloatBits(end)));
    d.SetRenderState(RenderState::FogDensity, static_cast<uint32_t>(FloatBits(density)));
}

void SetupPointLight(Game& g, uint8_t index, float red, float green, float blue, float x, float y, float z,
                     float range) {
    EnableLight(g, index);
    if (index >= g.engine.lights.size()) return;   // only records 0..5 exist
    Light& l = g.engine.lights[index];
    l.diffuse = {red, green, blue, 1.0f};
    l.position = {x, y, z};
    l.range = range;
    l.attenuation0 = 0.9f;
    l.attenuation1 = 0.00002f;
    l.attenuation2 = 0.000002f;
}

void ApplyLights(Game& g) {
    SetDeviceLight(g, 0, g.engine.lights[0]);
    SetDeviceLight(g, 1, g.engine.lights[1]);
    g.engine.playerLight.position = {g.player.playerX, g.player.playerY, g.player.playerZ};
}

static void SwitchLight(Game& g, uint8_t index, bool on) {
    g.device().LightEnable(index, on);
    if (index >= 8) return;
    const uint8_t bit = static_cast<uint8_t>(1u << index);
    g.engine.deviceLightsOn =
        static_cast<uint8_t>(on ? g.engine.deviceLightsOn | bit : g.engine.deviceLightsOn & ~bit);
}

void EnableLight(Game& g, uint8_t index) { SwitchLight(g, index, true); }
void DisableLight(Game& g, uint8_t index) { SwitchLight(g, index, false); }

void SetDeviceLight(Game& g, uint8_t index, const Light& light) {
    g.device().SetLight(index, light);
    if (index >= 8) return;
    g.engine.deviceLights[index] = light;
    g.engine.deviceLightsSet = static_cast<uint8_t>(g.engine.deviceLightsSet | (1u << index));
}

void SetAmbientColour(Game& g, uint32_t colour) {
    g.device().SetRenderState(RenderState::Ambient, colour);
    g.engine.deviceAmbient = colour;
}
