// Turning the settings into a running device with the game's fixed states.
#include <cstring>
#include <functional>
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "platform/gfx/maths.h"

namespace {
// Stands in for a device that could not be created. Start-up ignores the failure,
// so the first use after it is where the player learns why.
class FailedDevice : public Device {
public:
    explicit FailedDevice(std::string why) : why_("the graphics device could not be created: " + std::move(why)) {}
    // Being noreturn, it lets the overrides that return a texture or font end without a return
    // statement.
    [[noreturn]] void Fail() const { throw FatalError(why_); }
    void Clear(uint32_t, uint32_t, float, uint32_t) override { Fail(); }
    void BeginScene() override { Fail(); }
    void EndScene() override { Fail(); }
    void Present() override { Fail(); }
    void SetTransform(TransformType, const Matrix&) override { Fail(); }
    void SetMaterial(const Material&) override { Fail(); }
    void SetTexture(uint32_t, const Texture*) override { Fail(); }
    void SetLight(uint32_t, const Light&) override { Fail(); }
    void LightEnable(uint32_t, bool) override { Fail(); }
    void SetRenderState(RenderState, uint32_t) override { Fail(); }
    void SetTextureStageState(uint32_t, TextureStageState, uint32_t) override { Fail(); }
    void SetVertexShader(uint32_t) override { Fail(); }
    void SetScissorRect(const Rect&) override { Fail(); }
    void DrawPrimitiveUP(PrimitiveType, uint32_t, const void*, uint32_t) override { Fail(); }
    void DrawMeshSubset(const Mesh&, uint32_t) override { Fail(); }
    TexturePtr CreateTexture(const Image&, int, const std::string&) override { Fail(); }
    FontPtr CreateFont(int) override { Fail(); }
    void DrawText(const Font&, const std::string&, const Rect&, uint32_t, uint32_t) override { Fail(); }
    void DrawSprite(const Texture*, const Vector2&, const Vector2&, float, const Vector2&, uint32_t) override {
        Fail();
    }
    // The sizes answer 0 instead of throwing, so asking for them does not end the game.
    int Width() const override { return 0; }
    int Height() const override { return 0; }

private:
    std::string why_;
};

// EngineInit skips a failing step and goes on with the next one.
void Try(const std::function<void()>& step) {
    // Catches whatever derives from std::exception, FatalError included. With a FailedDevice each
    // device step therefore throws and is dropped, and EngineInit still reaches its end.
    // ProgramEnded has no such base and would pass through.
    try {
        step();
    } catch (const std::exception&) {}
}
}   // namespace

Vector3 MakeVector(float x, float y, float z) { return Vector3{x, y, z}; }

// Copies the bit pattern and does not convert the number: 1.0f gives 0x3f800000, not 1.
int32_t FloatBits(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

static uint32_t Bits(float value) { return static_cast<uint32_t>(FloatBits(value)); }

// The device comes first because the later steps work through it. Values kept in Engine, such as
// the lights and matrices, are assigned outside Try, so they are set even when the device refuses
// them.
void EngineInit(Game& g, int32_t width, int32_t height) {
    Engine& e = g.engine;
    const GameSettings& s = g.settings;

    PresentParameters& pp = e.presentParams;
    // Starts from the defaults, so a repeated call keeps nothing of the previous parameters.
    pp = PresentParameters{};
    pp.backBufferWidth = static_cast<uint32_t>(width);
    pp.backBufferHeight = static_cast<uint32_t>(height);
    pp.backBufferFormat = s.colorDepth32 ? Format::X8R8G8B8 : Format::R5G6B5;
    pp.backBufferCount = 3;
    pp.multiSampleType = s.antialiasing ? 2 : 0;
    pp.swapEffect = 1;
    pp.deviceWindow = g.platform.system ? g.platform.system->WindowHandle() : nullptr;
    pp.windowed = false;
    pp.enableAutoDepthStencil = true;
    pp.autoDepthStencilFormat = Format::D24S8;

    e.behaviourFlags = s.hardwareDevice ? (Behaviour::HardwareVertexProcessing | Behaviour::PureDevice)
                                        : Behaviour::SoftwareVertexProcessing;
    // When creation throws, the exception's text goes into a FailedDevice. A null result is turned
    // into an exception too, so that the reference taken below has an object to bind to.
    try {
        if (!g.platform.graphics) throw DeviceError("no graphics backend");
        e.device = g.platform.graphics->CreateDevice(pp, e.behaviourFlags);
        if (!e.device) throw DeviceError("the backend returned no device");
    } catch (const std::exception& ex) { e.device = std::make_unique<FailedDevice>(ex.what()); }
    Device& d = *e.device;

    // Each state has a Try of its own, so one that is refused does not take the following ones
    // with it.
    Try([&] { d.SetVertexShader(Fvf::Mesh); });
    Try([&] { d.SetRenderState(RenderState::Lighting, 1); });
    for (Light& l : e.lights) l.type = LightType::Point;
    e.playerLight = Light{};
    e.playerLight.type = LightType::Point;
    e.playerLight.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    e.playerLight.range = 800.0f;
    // The quadratic term grows with the square of the distance: at the range of 800 it is 0.00001
    // * 640000 = 6.4.
    e.playerLight.attenuation2 = 0.00001f;
    for (uint32_t i = 0; i < 8; ++i) Try([&] { d.LightEnable(i, false); });
    Try([&] { d.SetTextureStageState(0, TextureStageState::MipFilter, TexFilter::Linear); });
    Try([&] { d.SetRenderState(RenderState::ZEnable, 1); });
    Try([&] { d.SetRenderState(RenderState::CullMode, Cull::CCW); });
    if (s.antialiasing) Try([&] { d.SetRenderState(RenderState::MultisampleAntialias, 1); });
    Try([&] { d.SetTextureStageState(0, TextureStageState::MagFilter, TexFilter::Linear); });
    Try([&] { d.SetTextureStageState(0, TextureStageState::MinFilter, TexFilter::Linear); });
    Try([&] { d.SetRenderState(RenderState::ShadeMode, Shade::Gouraud); });
    Try([&] { d.SetRenderState(RenderState::PointSpriteEnable, 1); });
    Try([&] { d.SetRenderState(RenderState::PointScaleEnable, 1); });
    // Render states travel as 32-bit integers, so float values are passed as their bits: 6.0f goes
    // as 0x40c00000. A plain conversion would send the integer 6, which read as a float is almost
    // zero.
    Try([&] { d.SetRenderState(RenderState::PointSize, Bits(6.0f)); });
    Try([&] { d.SetRenderState(RenderState::PointScaleC, Bits(0.5f)); });
    Try([&] { d.SetRenderState(RenderState::PointScaleA, Bits(0.5f)); });
    Try([&] { d.SetRenderState(RenderState::PointScaleB, Bits(0.5f)); });
    Try([&] { d.SetRenderState(RenderState::AlphaBlendEnable, 1); });
    // The new colour is weighted by its alpha and the old one by the rest: alpha 0.25 mixes a
    // quarter of the new with three quarters of the old.
    Try([&] { d.SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha); });
    Try([&] { d.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha); });
    Try([&] { d.SetTextureStageState(0, TextureStageState::ColorOp, TexOp::Modulate); });
    Try([&] { d.SetTextureStageState(0, TextureStageState::ColorArg1, TexArg::Texture); });
    Try([&] { d.SetTextureStageState(0, TextureStageState::ColorArg2, TexArg::Diffuse); });
    // Stage 1 multiplies its texture with the result of stage 0, which Current stands for.
    // Coordinate index 0 makes it use the first coordinate set, so a mesh needs no second set for
    // it.
    Try([&] { d.SetTextureStageState(1, TextureStageState::ColorOp, TexOp::Modulate); });
    Try([&] { d.SetTextureStageState(1, TextureStageState::ColorArg1, TexArg::Texture); });
    Try([&] { d.SetTextureStageState(1, TextureStageState::ColorArg2, TexArg::Current); });
    Try([&] { d.SetTextureStageState(1, TextureStageState::TexCoordIndex, 0); });
    // Sprite gets a plain pointer, while e.device keeps the ownership. This works for a
    // FailedDevice as well, since it is a Device like any other.
    e.sprite = std::make_unique<Sprite>(&d);
    e.worldMatrix = MatrixIdentity();
    Try([&] { d.SetTransform(TransformType::World, e.worldMatrix); });
    e.viewMatrix = MatrixLookAtLH(MakeVector(0, 0, 0), MakeVector(0, 0, 0), MakeVector(0, 1, 0));
    Try([&] { d.SetTransform(TransformType::View, e.viewMatrix); });
    e.projectionMatrix = ProjectionMatrix(s.viewDistance);
    Try([&] { d.SetTransform(TransformType::Projection, e.projectionMatrix); });
    // Without an input backend the flag becomes false and nothing is called. If the call throws,
    // the assignment does not happen and the flag keeps its earlier value.
    Try([&] { g.input.keyboardCreated = g.platform.input && g.platform.input->CreateKeyboard(); });
    Try([&] { g.input.mouseCreated = g.platform.input && g.platform.input->CreateMouse(); });
}

// Unlike the steps of EngineInit, a missing clock stops the game at once. RunFrame uses the clock
// without checking it, so this has to succeed before the first frame.
void InitMusicClock(Game& g) {
    // The clock is the platform's monotonic clock; nothing else of a music
    // performance is ever used.
    if (!g.platform.clock) throw FatalError("no clock");
    g.engine.musicClockCreated = true;
}

// Not wrapped in Try: on a FailedDevice this throws the FatalError with the reason the device
// could not be created.
FontPtr CreateFontFromWindowFont(Game& g, int pointSize) { return g.device().CreateFont(pointSize); }
