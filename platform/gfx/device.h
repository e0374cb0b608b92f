// The rendering device: a fixed-function pipeline driven by numeric states, in
// the terms the game's routines use. Backends: GL (gl_device) and Recording.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include "platform/gfx/mesh.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/types.h"

// Text format flag: draw at the rectangle's left and top, no clipping.
constexpr uint32_t kTextNoClip = 0x100;

// How one subset of a mesh is drawn: its texture on stage 0 (may be null) and its
// material (null: the one in effect stays).
struct SubsetLook {
    const Texture* texture = nullptr;
    const Material* material = nullptr;
};

class Device {
public:
    virtual ~Device() = default;

    virtual void Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;
    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual void Present() = 0;

    virtual void SetTransform(TransformType type, const Matrix& m) = 0;
    virtual void SetMaterial(const Material& material) = 0;
    virtual void SetTexture(uint32_t stage, const Texture* texture) = 0;
    virtual void SetLight(uint32_t index, const Light& light) = 0;
    virtual void LightEnable(uint32_t index, bool enable) = 0;
    virtual void SetRenderState(RenderState state, uint32_t value) = 0;
    virtual void SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) = 0;
    virtual void SetVertexShader(uint32_t fvf) = 0;
    // The rectangle that ScissorTestEnable clips draws to, in back-buffer pixels, right
    // and bottom exclusive. Clears and presents are never clipped.
    virtual void SetScissorRect(const Rect& rect) = 0;
    // Draws from caller memory in the current vertex format.
    virtual void DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* data,
                                 uint32_t stride) = 0;
    // Draws the faces of one attribute of a mesh (Mesh::DrawSubset lands here).
    virtual void DrawMeshSubset(const Mesh& mesh, uint32_t subset) = 0;
    // Draws subsets 0..count-1 of a mesh in turn, each after SetTexture(0, texture) and,
    // where its material is not null, SetMaterial: that very sequence, which is what this
    // does unless a backend gains from knowing every subset's look before the first face
    // is drawn. The last subset's texture and material stay set.
    virtual void DrawMeshSubsets(const Mesh& mesh, const SubsetLook* looks, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            SetTexture(0, looks[i].texture);
            if (looks[i].material) SetMaterial(*looks[i].material);
            mesh.DrawSubset(i);
        }
    }

    // `name` is for messages; levels 0 means a full chain.
    virtual TexturePtr CreateTexture(const Image& image, int mipLevels, const std::string& name) = 0;
    virtual FontPtr CreateFont(int pointSize) = 0;
    virtual void DrawText(const Font& font, const std::string& utf8, const Rect& rect, uint32_t format,
                          uint32_t color) = 0;
    // The 2-D sprite: texture (may be null: nothing is drawn), scaling, rotation centre,
    // rotation in radians, translation in pixels, modulating colour.
    virtual void DrawSprite(const Texture* texture, const Vector2& scale, const Vector2& centre, float rotation,
                            const Vector2& translation, uint32_t color) = 0;

    // Back-buffer size in pixels.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Reads the last presented frame as top-down RGBA (empty when the backend has no pixels).
    virtual Image ReadFrame() { return {}; }
};

// A small state-tracking object the game draws sprites through.
class Sprite {
public:
    explicit Sprite(Device* device) : device_(device) {}
    void Draw(const Texture* texture, const Vector2& scale, const Vector2& centre, float rotation,
              const Vector2& translation, uint32_t color) const {
        if (device_) device_->DrawSprite(texture, scale, centre, rotation, translation, color);
    }

private:
    Device* device_;
};

// Creates devices for a window. Throws DeviceError when no device can be made.
class GraphicsBackend {
public:
    virtual ~GraphicsBackend() = default;
    virtual std::unique_ptr<Device> CreateDevice(const PresentParameters& params, uint32_t behaviourFlags) = 0;
};

class DeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
