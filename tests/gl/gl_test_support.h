// A GL device on a small hidden window, and helpers to draw and read pixels.
#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "platform/gfx/device.h"
#include "platform/gfx/gl/gl_backend.h"
#include "platform/gfx/maths.h"
#include "platform/sys/sdl/sdl_system.h"

// libdbus, which SDL's video start and Mesa's context creation reach, keeps a few
// blocks for the life of the process; the leak checker is told to look away while
// those libraries start (a no-op in builds without it).
extern "C" void __lsan_disable() __attribute__((weak));
// A weak symbol that nothing defines has a null address, so builds without the leak checker still
// link and the constructor and destructor below test the pointer before calling.
extern "C" void __lsan_enable() __attribute__((weak));
// Scope guard: leak tracking is off from construction until the enclosing scope ends, including
// when an exception leaves it, so the two calls stay paired.
struct OutsideLibraryAllocations {
    OutsideLibraryAllocations() {
        if (__lsan_disable) __lsan_disable();
    }
    ~OutsideLibraryAllocations() {
        if (__lsan_enable) __lsan_enable();
    }
};

struct Px {
    int r = 0, g = 0, b = 0, a = 0;
};

// Pixels are four bytes each, row after row. In a 64-wide image, (2, 1) starts at byte (1 * 64 +
// 2) * 4 = 264. Nothing checks the range, so x and y must lie inside the image.
inline Px At(const Image& img, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * img.width + x) * 4;
    return {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2], img.rgba[i + 3]};
}

// Compares colour only; alpha is ignored. The tolerance is inclusive and per channel: expecting
// 128 with tol 3 accepts 125 to 131.
inline ::testing::AssertionResult Near(const Image& img, int x, int y, int r, int g, int b, int tol = 3) {
    const Px p = At(img, x, y);
    if (std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is (" << p.r << "," << p.g << ","
                                         << p.b << "), expected (" << r << "," << g << "," << b << ") +-" << tol;
}

// One SDL system and window for the whole program; a fresh device per test.
class GlTest : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    static void SetUpTestSuite() {
        // The reason outlives the suite, so after one failed start later suites skip at once
        // instead of trying again.
        if (!skipReason_.empty()) return;
        OutsideLibraryAllocations quiet;
        try {
            system_ = new SdlSystem();
            system_->CreateRunWindow("tarnix gl test", kSize, kSize);
        } catch (const SystemError& e) {
            skipReason_ = e.what();
            // If the constructor threw, the pointer is still null and this does nothing; if only
            // the window failed, it frees the system. The null pointer is what SetUp tests.
            delete system_;
            system_ = nullptr;
        }
    }

    static void TearDownTestSuite() {
        delete system_;
        system_ = nullptr;
    }

    void SetUp() override {
        // The skip returns from SetUp and the test body does not run, so dev is never used while
        // null.
        if (!system_) GTEST_SKIP() << "GL tests need a display (" << skipReason_ << ")";
        backend_ = std::make_unique<GlBackend>(*system_);
        dev = MakeDevice(kSize, kSize, true, 0);
        ResetScene();
    }

    // Destroys the current dev before building the new device. A test that keeps the result
    // elsewhere must not call the drawing helpers, which go through dev, until it assigns dev
    // again.
    std::unique_ptr<Device> MakeDevice(int w, int h, bool windowed, uint32_t samples) {
        PresentParameters pp;
        pp.backBufferWidth = static_cast<uint32_t>(w);
        pp.backBufferHeight = static_cast<uint32_t>(h);
        pp.backBufferFormat = Format::X8R8G8B8;
        pp.multiSampleType = samples;
        pp.windowed = windowed;
        pp.enableAutoDepthStencil = true;
        pp.autoDepthStencilFormat = Format::D24S8;
        dev.reset();   // one context at a time
        OutsideLibraryAllocations quiet;
        return backend_->CreateDevice(pp, Behaviour::SoftwareVertexProcessing);
    }

    // Eye at (0, 0, -10) looking at the origin, 90 degree field of view, near 1, far 100.
    void ResetScene() {
        dev->SetTransform(TransformType::World, MatrixIdentity());
        dev->SetTransform(TransformType::View, MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}));
        dev->SetTransform(TransformType::Projection, MatrixPerspectiveFovLH(3.14159265f / 2, 1.0f, 1.0f, 100.0f));
        dev->SetRenderState(RenderState::ZEnable, 1);
        dev->SetRenderState(RenderState::CullMode, Cull::None);
        dev->SetVertexShader(Fvf::Mesh);
        dev->Clear(7, 0xFF000000, 1.0f, 0);
    }

    // Diffuse colour is black so that it adds nothing to the emissive colour; the requested alpha
    // travels in the diffuse alpha.
    void Emissive(float r, float g, float b, float a = 1.0f) {
        Material m;
        m.emissive = {r, g, b, 1};
        m.diffuse = {0, 0, 0, a};
        dev->SetMaterial(m);
    }

    // The normal points along -z, towards the eye.
    static MeshVertex V(float x, float y, float z, float tu = 0, float tv = 0) {
        return {x, y, z, 0, 0, -1, tu, tv};
    }

    // A quad facing the eye, its two triangles clockwise on screen.
    void Quad(float x0, float y0, float x1, float y1, float z) {
        MeshVertex v[6] = {V(x0, y1, z, 0, 0), V(x1, y1, z, 1, 0), V(x0, y0, z, 0, 1),
                           V(x1, y1, z, 1, 0), V(x1, y0, z, 1, 1), V(x0, y0, z, 0, 1)};
        // Set on each call because ScreenQuad leaves its own vertex format selected.
        dev->SetVertexShader(Fvf::Mesh);
        dev->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, v, sizeof(MeshVertex));
    }

    void ScreenQuad(float x0, float y0, float x1, float y1, float z, uint32_t argb) {
        // Corner order matters: the strip's two triangles share the edge between the second and
        // third vertices.
        ScreenVertex v[4] = {{x0, y0, z, 1, argb, 0, 0, 0},
                             {x1, y0, z, 1, argb, 0, 1, 0},
                             {x0, y1, z, 1, argb, 0, 0, 1},
                             {x1, y1, z, 1, argb, 0, 1, 1}};
        dev->SetVertexShader(Fvf::Screen);
        dev->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(ScreenVertex));
    }

    TexturePtr SolidTexture(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255, int levels = 1) {
        Image img;
        img.width = w;
        img.height = h;
        for (int i = 0; i < w * h; ++i) img.rgba.insert(img.rgba.end(), {r, g, b, a});
        return dev->CreateTexture(img, levels, "solid");
    }

    Image Frame() { return dev->ReadFrame(); }

    std::unique_ptr<Device> dev;
    std::unique_ptr<GlBackend> backend_;
    static inline SdlSystem* system_ = nullptr;
    static inline std::string skipReason_;
};
