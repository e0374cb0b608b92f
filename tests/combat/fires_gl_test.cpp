// The fires on the GL device: flame sprites add onto what is behind them, whatever the
// order they are drawn in, so a sprite's clear corners hide nothing.
#include <gtest/gtest.h>
#include <cstdlib>
#include "game/combat/combat.h"
#include "game/frame/game.h"
#include "gl/gl_test_support.h"
#include "support/test_game.h"

namespace {

uint32_t Bits(float f) { return FloatBitsU(f); }

struct FiresGlTest : GlTest {
    TestGame t;
    Game& g = t.g();

    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        g.engine.device = std::move(dev);
        Device& d = g.device();
        // The point sprites as start-up sets them.
        d.SetRenderState(RenderState::PointSpriteEnable, 1);
        d.SetRenderState(RenderState::PointScaleEnable, 1);
        d.SetRenderState(RenderState::PointSize, Bits(6.0f));
        d.SetRenderState(RenderState::PointScaleA, Bits(0.5f));
        d.SetRenderState(RenderState::PointScaleB, Bits(0.5f));
        d.SetRenderState(RenderState::PointScaleC, Bits(0.5f));
        d.SetRenderState(RenderState::AlphaBlendEnable, 1);
        d.SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
        d.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
        d.SetTransform(TransformType::View, MatrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0}));
        // A flame whose middle is opaque and whose corners are clear, as every flame
        // picture's are.
        Image flame{16, 16, {}};
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool middle = (x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) < 16;
                flame.rgba.insert(flame.rgba.end(), {200, 90, 20, uint8_t(middle ? 255 : 0)});
            }
        const TexturePtr texture = d.CreateTexture(flame, 1, "flame");
        for (TexturePtr& f : g.fires.fireFrameTextures) f = texture;
        // Fire 0 near the eye, drawn first; fire 1 farther, up and to the right, where
        // only fire 0's clear corner lies in front of it.
        g.fires.fireCount = 2;
        Place(0, {0, 0, 10});
        Place(1, {8.75f, 8.75f, 20});
    }
    void Place(int fire, Vector3 at) {
        for (int j = 0; j < 51; ++j) {
            MeshVertex& v = g.fires.fireSprites[static_cast<size_t>(51 * fire + j)];
            v.x = at.x;
            v.y = at.y;
            v.z = at.z;
        }
    }
    // One frame of the fires alone on black, with the fires shown as asked; the same
    // random draws every time, so the flames stand where they stood.
    Image Draw(bool near, bool far) {
        Fires saved = g.fires;
        g.fires.fireHidden[0] = near ? 0 : -1;
        g.fires.fireHidden[1] = far ? 0 : -1;
        g.random.Seed(7);
        Device& d = g.device();
        d.Clear(7, 0xFF000000, 1.0f, 0);
        d.BeginScene();
        DrawFires(g);
        d.EndScene();
        g.fires = saved;
        return d.ReadFrame();
    }
};

TEST_F(FiresGlTest, AFlameBehindAnotherShowsThroughItsClearCorners) {
    const Image both = Draw(true, true), near = Draw(true, false), far = Draw(false, true);
    int farPixels = 0, wrong = 0;
    for (int y = 0; y < both.height; ++y)
        for (int x = 0; x < both.width; ++x) {
            const Px b = At(both, x, y), n = At(near, x, y), f = At(far, x, y);
            if (f.r > 20) ++farPixels;
            // Added onto black, the two flames sum (saturating) wherever they overlap.
            const int want = std::min(255, n.r + f.r);
            if (std::abs(b.r - want) > 2) ++wrong;
        }
    ASSERT_GT(farPixels, 20) << "the far flame must show";
    EXPECT_EQ(wrong, 0) << "pixels where one flame hid the other";
}

}   // namespace
