// A device that draws nothing: it keeps the state it was given and, when asked,
// a log of every call ("SetRenderState 137 1"), so tests can assert sequences.
#pragma once
#include <array>
#include <map>
#include <string>
#include <vector>
#include "platform/gfx/device.h"

class RecordingDevice : public Device {
public:
    RecordingDevice(int width = 1024, int height = 768) : width_(width), height_(height) {}

    bool keepLog = true;
    std::vector<std::string> log;

    // Current state, readable by tests.
    std::map<uint32_t, uint32_t> renderStates;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> stageStates;
    std::array<Light, 8> lights{};
    std::array<bool, 8> lightEnabled{};
    Matrix world, view, projection;
    Material material;
    const Texture* texture0 = nullptr;
    uint32_t vertexShader = 0;
    Rect scissorRect;
    int presents = 0, scenes = 0, draws = 0, subsetDraws = 0, spriteDraws = 0, textDraws = 0;
    std::vector<std::string> texts;   // every DrawText string, in order, while keepLog

    void ClearLog() { log.clear(); }
    uint32_t RenderStateOr(RenderState s, uint32_t fallback) const;

    void Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
    void BeginScene() override;
    void EndScene() override;
    void Present() override;
    void SetTransform(TransformType type, const Matrix& m) override;
    void SetMaterial(const Material& material) override;
    void SetTexture(uint32_t stage, const Texture* texture) override;
    void SetLight(uint32_t index, const Light& light) override;
    void LightEnable(uint32_t index, bool enable) override;
    void SetRenderState(RenderState state, uint32_t value) override;
    void SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) override;
    void SetVertexShader(uint32_t fvf) override;
    void SetScissorRect(const Rect& rect) override;
    void DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* data, uint32_t stride) override;
    void DrawMeshSubset(const Mesh& mesh, uint32_t subset) override;
    TexturePtr CreateTexture(const Image& image, int mipLevels, const std::string& name) override;
    FontPtr CreateFont(int pointSize) override;
    void DrawText(const Font& font, const std::string& utf8, const Rect& rect, uint32_t format,
                  uint32_t color) override;
    void DrawSprite(const Texture* texture, const Vector2& scale, const Vector2& centre, float rotation,
                    const Vector2& translation, uint32_t color) override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }

private:
    void Log(const std::string& line) {
        if (keepLog) log.push_back(line);
    }
    int width_, height_;
};

// Makes recording devices; used by tests and by `tarnix-replay --render none`.
class RecordingBackend : public GraphicsBackend {
public:
    std::unique_ptr<Device> CreateDevice(const PresentParameters& params, uint32_t behaviourFlags) override;
    bool fail = false;     // tests: make creation fail
    bool keepLog = true;   // long runs keep the state only, not every call
    PresentParameters lastParams;
    uint32_t lastBehaviour = 0;
    RecordingDevice* last = nullptr;   // the most recent device (owned by the caller)
};
