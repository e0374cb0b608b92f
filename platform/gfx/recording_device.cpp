/*
 * Stands in for a graphics device by remembering what it is told instead of drawing. Setters
 * overwrite public fields with the latest value, while draws and presents bump counters. Each
 * device call also passes a line of text to Log, which keeps it only while keepLog is set, so
 * state and counters stay right with the log off. The backend at the end makes these devices,
 * hands its own keepLog on and remembers the newest one for tests to inspect.
 */
#include "platform/gfx/recording_device.h"
#include <cstdio>

// Upper-case digits without padding, so 255 gives "0xFF". The longest result, "0xFFFFFFFF", takes
// 11 bytes with its terminator and fits the buffer.
static std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Tells a state that was never set from one set to 0: the fallback comes back only when the map
// has no entry. The lookup adds none.
uint32_t RecordingDevice::RenderStateOr(RenderState s, uint32_t fallback) const {
    auto it = renderStates.find(static_cast<uint32_t>(s));
    return it == renderStates.end() ? fallback : it->second;
}

// Keeps no state, only the log line. Flags are written in decimal and colour in hex, and
// std::to_string gives z six decimals, so 1 appears as "1.000000".
void RecordingDevice::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) {
    Log("Clear " + std::to_string(flags) + " " + Hex(color) + " " + std::to_string(z) + " " +
        std::to_string(stencil));
}
void RecordingDevice::BeginScene() {
    ++scenes;
    Log("BeginScene");
}
void RecordingDevice::EndScene() { Log("EndScene"); }
void RecordingDevice::Present() {
    ++presents;
    Log("Present");
}

// The log gets the type's number only, such as 256 for World; the matrix itself must be read from
// the field.
void RecordingDevice::SetTransform(TransformType type, const Matrix& m) {
    switch (type) {
        case TransformType::World: world = m; break;
        case TransformType::View: view = m; break;
        case TransformType::Projection: projection = m; break;
    }
    Log("SetTransform " + std::to_string(static_cast<uint32_t>(type)));
}
void RecordingDevice::SetMaterial(const Material& m) {
    material = m;
    Log("SetMaterial");
}
// Only stage 0 is remembered, and as a plain pointer that does not keep the texture alive. Other
// stages show up in the log alone.
void RecordingDevice::SetTexture(uint32_t stage, const Texture* texture) {
    if (stage == 0) texture0 = texture;
    Log("SetTexture " + std::to_string(stage) + " " + (texture ? texture->sourcePath : "none"));
}
// An index of 8 or more has no slot and changes nothing, but the call is still logged.
void RecordingDevice::SetLight(uint32_t index, const Light& light) {
    if (index < lights.size()) lights[index] = light;
    Log("SetLight " + std::to_string(index));
}
void RecordingDevice::LightEnable(uint32_t index, bool enable) {
    if (index < lightEnabled.size()) lightEnabled[index] = enable;
    Log("LightEnable " + std::to_string(index) + " " + (enable ? "1" : "0"));
}
void RecordingDevice::SetRenderState(RenderState state, uint32_t value) {
    renderStates[static_cast<uint32_t>(state)] = value;
    Log("SetRenderState " + std::to_string(static_cast<uint32_t>(state)) + " " + std::to_string(value));
}
// The key is the pair of stage and state, so the same state set on two stages makes two entries.
void RecordingDevice::SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) {
    stageStates[{stage, static_cast<uint32_t>(state)}] = value;
    Log("SetTextureStageState " + std::to_string(stage) + " " + std::to_string(static_cast<uint32_t>(state)) +
        " " + std::to_string(value));
}
void RecordingDevice::SetVertexShader(uint32_t fvf) {
    vertexShader = fvf;
    Log("SetVertexShader " + Hex(fvf));
}
void RecordingDevice::SetScissorRect(const Rect& r) {
    scissorRect = r;
    Log("SetScissorRect " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
        " " + std::to_string(r.bottom));
}
// The vertex data is ignored; count is in primitives, not vertices.
void RecordingDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t count, const void*, uint32_t stride) {
    ++draws;
    Log("DrawPrimitiveUP " + std::to_string(static_cast<uint32_t>(type)) + " " + std::to_string(count) + " " +
        std::to_string(stride));
}
void RecordingDevice::DrawMeshSubset(const Mesh&, uint32_t subset) {
    ++subsetDraws;
    Log("DrawSubset " + std::to_string(subset));
}
// Takes over the size, mip count and name but not the pixels. The name is what later SetTexture
// and DrawSprite lines show.
TexturePtr RecordingDevice::CreateTexture(const Image& image, int mipLevels, const std::string& name) {
    auto t = std::make_shared<Texture>();
    t->width = image.width;
    t->height = image.height;
    t->levels = mipLevels;
    t->sourcePath = name;
    Log("CreateTexture " + name);
    return t;
}
FontPtr RecordingDevice::CreateFont(int pointSize) {
    auto f = std::make_shared<Font>();
    f->pointSize = pointSize;
    Log("CreateFont " + std::to_string(pointSize));
    return f;
}
void RecordingDevice::DrawText(const Font& font, const std::string& utf8, const Rect& rect, uint32_t format,
                               uint32_t color) {
    ++textDraws;
    // The counter above goes up regardless, but the strings are stored only with the log on, so a
    // long run does not pile them up.
    if (keepLog) texts.push_back(utf8);
    Log("DrawText " + std::to_string(font.pointSize) + " " + std::to_string(rect.left) + " " +
        std::to_string(rect.top) + " " + Hex(format) + " " + Hex(color) + " [" + utf8 + "]");
}
void RecordingDevice::DrawSprite(const Texture* texture, const Vector2& scale, const Vector2&, float,
                                 const Vector2& translation, uint32_t color) {
    ++spriteDraws;
    Log("DrawSprite " + (texture ? texture->sourcePath : std::string("none")) + " " + std::to_string(scale.x) +
        " " + std::to_string(scale.y) + " " + std::to_string(translation.x) + " " + std::to_string(translation.y) +
        " " + Hex(color));
}

std::unique_ptr<Device> RecordingBackend::CreateDevice(const PresentParameters& params, uint32_t behaviourFlags) {
    // Recorded before the failure test, so a test can see what was asked for even when creation
    // throws.
    lastParams = params;
    lastBehaviour = behaviourFlags;
    if (fail) throw DeviceError("no graphics device could be created (test)");
    auto d = std::make_unique<RecordingDevice>(static_cast<int>(params.backBufferWidth),
                                               static_cast<int>(params.backBufferHeight));
    d->keepLog = keepLog;
    // A plain pointer: ownership goes to the caller, and last is valid only while that device
    // lives. A failed creation leaves the former value here.
    last = d.get();
    return d;
}
