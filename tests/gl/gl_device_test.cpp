// Pixel tests of the GL device: each scene checks one place where GL and the
// pipeline the game was written for disagree unless the device translates.
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/gfx/gl/gl_device.h"
#include "gl/gl_test_support.h"
#include "platform/gfx/mesh.h"
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// Counts the pixels of one row whose channels add up to more than `threshold`, so one channel at
// 61 is enough by default. The lit pixels need not touch each other: a second bright patch on the
// row would be counted into the width, so the row should hold nothing but the shape measured.
int Width(const Image& img, int row, int threshold = 60) {
    int n = 0;
    for (int x = 0; x < img.width; ++x) {
        const Px p = At(img, x, row);
        if (p.r + p.g + p.b > threshold) ++n;
    }
    return n;
}

}   // namespace

TEST_F(GlTest, ClearFillsTheBackBufferAndReadsTopDown) {
    // The colour is packed as alpha, red, green, blue: 0xFF336699 must read back as 0x33, 0x66,
    // 0x99, and swapped red and blue would show at once.
    dev->Clear(ClearFlag::Target, 0xFF336699, 1.0f, 0);
    // The band fills rows 0 to 7. Found at row 2, it shows that row 0 of the picture is the top of
    // the screen; read bottom up, the band would sit at rows 56 to 63 and row 2 would hold the
    // clear colour.
    ScreenQuad(0, 0, kSize, 8, 0, 0xFFFFFFFF);   // a white band along the top
    dev->Present();
    Image img = Frame();
    ASSERT_EQ(img.width, kSize);
    ASSERT_EQ(img.height, kSize);
    EXPECT_TRUE(Near(img, 5, 2, 255, 255, 255));
    EXPECT_TRUE(Near(img, 5, 40, 0x33, 0x66, 0x99, 0));
    EXPECT_EQ(At(img, 5, 40).a, 255);
}

// Two quads off the centre, one along each axis, with the mirrored pixel checked as well. A
// flipped axis would move a quad to the pixel expected black, so both kinds of check are needed to
// fix the direction.
TEST_F(GlTest, LookAtAndPerspectivePutPlusXRightAndPlusYUp) {
    Emissive(1, 0, 0);
    // At distance 10 one unit is 3.2 pixels, so x from 4 to 6 covers about columns 45 to 51, with
    // pixel 48 well inside.
    Quad(4, -1, 6, 1, 0);   // +x
    Emissive(0, 1, 0);
    Quad(-1, 4, 1, 6, 0);   // +y
    Image img = Frame();
    // 90 degrees at distance 10: x = 5 lands at 3/4 of the width, y = 5 at 1/4 of the height.
    EXPECT_TRUE(Near(img, 48, 32, 255, 0, 0));
    // The mirror image of the red quad's place, lit if x ran to the left.
    EXPECT_TRUE(Near(img, 16, 32, 0, 0, 0));
    EXPECT_TRUE(Near(img, 32, 16, 0, 255, 0));
    // The mirror image of the green quad's place, lit if y ran down.
    EXPECT_TRUE(Near(img, 32, 48, 0, 0, 0));
}

// The first part moves one quad through the near and far planes, the second checks the depth test
// between two quads. Each distance starts from a cleared buffer, so a quad left by the case before
// cannot pass for a visible one.
TEST_F(GlTest, DepthRangeClipsAtNearAndFarPlanesAndKeepsOrder) {
    struct Case {
        float eyeDistance;
        bool visible;
    } cases[] = {
        {0.5f, false},   // in front of the near plane (1)
        {1.2f, true},
        {95.0f, true},
        {105.0f, false},   // beyond the far plane (100)
    };
    for (const Case& c : cases) {
        dev->Clear(7, 0, 1.0f, 0);
        Emissive(1, 1, 1);
        // The eye stands at z -10, so z is the distance less 10. The size grows with the distance:
        // half the distance at 90 degrees is half the view, columns 16 to 48, at 1.2 as at 95. The
        // centre pixel can therefore go dark by clipping but not because the quad became too
        // small.
        const float z = c.eyeDistance - 10.0f, s = c.eyeDistance * 0.5f;
        Quad(-s, -s, s, s, z);
        EXPECT_EQ(At(Frame(), 32, 32).r > 128, c.visible) << "distance " << c.eyeDistance;
    }
    // The nearer of two quads wins whatever the order of drawing.
    dev->Clear(7, 0, 1.0f, 0);
    // The blue quad is at eye depth 5 and is drawn first, the red one at depth 40 and second.
    // Without a working depth test the later red would cover the centre.
    Emissive(0, 0, 1);
    Quad(-2, -2, 2, 2, -5);
    Emissive(1, 0, 0);
    Quad(-20, -20, 20, 20, 30);
    EXPECT_TRUE(Near(Frame(), 32, 32, 0, 0, 255));
}

// Both triangles are drawn under each cull mode and probed at a pixel inside each. The mode names
// the winding that is dropped: Cull::CW hides the left triangle, Cull::CCW the right one.
TEST_F(GlTest, CullModesJudgeWindingOnScreen) {
    // Left: clockwise on screen; right: counter-clockwise.
    const MeshVertex cw[3] = {V(-8, 4, 0), V(-2, 4, 0), V(-8, -4, 0)};
    const MeshVertex ccw[3] = {V(2, 4, 0), V(2, -4, 0), V(8, 4, 0)};
    struct Case {
        uint32_t mode;
        bool cwShown, ccwShown;
    } cases[] = {{Cull::None, true, true}, {Cull::CW, false, true}, {Cull::CCW, true, false}};
    for (const Case& c : cases) {
        dev->Clear(7, 0, 1.0f, 0);
        dev->SetRenderState(RenderState::CullMode, c.mode);
        Emissive(1, 1, 1);
        dev->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, cw, sizeof(MeshVertex));
        dev->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, ccw, sizeof(MeshVertex));
        Image img = Frame();
        // Column 14, row 28 is about x -5.5, y 1.1, inside the left triangle, whose slanted edge
        // is at x -4.2 on that row.
        EXPECT_EQ(At(img, 14, 28).r > 128, c.cwShown) << "cull mode " << c.mode;
        // Column 42 on the same row is about x 3.3, inside the right triangle, which reaches x 5.8
        // there.
        EXPECT_EQ(At(img, 42, 28).r > 128, c.ccwShown) << "cull mode " << c.mode;
    }
}

// Each case lights the same triangle with N.L divided by a0 + a1 * d + a2 * d * d, and with
// nothing when d exceeds the range. With d = 10 the three terms can be tested one by one with
// round numbers.
TEST_F(GlTest, PointLightUsesRangeAndAttenuation) {
    // Three vertices on a circle of radius 6 round the light's foot point share the
    // same distance and angle, so the per-vertex result is flat over the triangle.
    const float r = 6, h = 8, d = 10;   // d = sqrt(r^2 + h^2)
    // The corners are 120 degrees apart (0.866 is the cosine of 30 degrees). Moving one of them
    // off the circle would give it another distance and angle, and the centre pixel would then
    // show a blend of unequal corners rather than the value in the table.
    const MeshVertex tri[3] = {V(0, r, 0), V(r * 0.866f, -r * 0.5f, 0), V(-r * 0.866f, -r * 0.5f, 0)};
    struct Case {
        float a0, a1, a2, range;
        float expected;
    } cases[] = {
        {1, 0, 0, 100, 0.8f},                 // N.L = h / d
        {0.5f, 0.05f, 0, 100, 0.8f / 1.0f},   // 0.5 + 0.5
        {0, 0, 0.02f, 100, 0.8f / 2.0f},      // 0.02 * 100
        {1, 0, 0, 9.9f, 0.0f},                // out of range
    };
    for (const Case& c : cases) {
        dev->Clear(7, 0, 1.0f, 0);
        Light l;
        l.type = LightType::Point;
        l.diffuse = {1, 1, 1, 1};
        // The light stands 8 in front of the triangle's plane, on the eye's side, above the
        // circle's centre. Each corner is then sqrt(36 + 64) = 10 away, which is why a range of
        // 9.9 leaves it dark.
        l.position = {0, 0, -h};
        l.range = c.range;
        l.attenuation0 = c.a0;
        l.attenuation1 = c.a1;
        l.attenuation2 = c.a2;
        dev->SetLight(0, l);
        dev->LightEnable(0, true);
        Material m;
        // Unequal channels show that the light is multiplied by the material channel by channel:
        // the first case expects about 204, 102, 51, and the third, at half the light, about 102,
        // 51, 25.
        m.diffuse = {1, 0.5f, 0.25f, 1};
        dev->SetMaterial(m);
        dev->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, tri, sizeof(MeshVertex));
        const float e = c.expected;
        EXPECT_TRUE(Near(Frame(), 32, 32, int(255 * e), int(255 * e * 0.5f), int(255 * e * 0.25f)))
            << "attenuation " << c.a0 << " " << c.a1 << " " << c.a2 << " range " << c.range;
    }
    (void)d;
}

// The expected colour is the ambient state times the material's ambient, plus the emissive colour.
// In the second case 0x80 * 0.5 = 0x40; in the fourth 0.5 * 255 gives 128, and 0x40 adds 64 to
// make 192.
TEST_F(GlTest, AmbientAndEmissiveAddToTheLitColour) {
    struct Case {
        uint32_t ambient;
        ColorValue matAmbient, emissive;
        int r, g, b;
    } cases[] = {
        {0xFF402010, {1, 1, 1, 1}, {0, 0, 0, 0}, 0x40, 0x20, 0x10},
        {0xFF804020, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}, 0x40, 0x20, 0x10},
        {0xFF000000, {1, 1, 1, 1}, {0.2f, 0.4f, 0.6f, 1}, 51, 102, 153},
        {0xFF404040, {1, 1, 1, 1}, {0.5f, 0, 0, 1}, 128 + 64, 64, 64},
    };
    for (const Case& c : cases) {
        dev->Clear(7, 0, 1.0f, 0);
        dev->SetRenderState(RenderState::Ambient, c.ambient);
        Material m;
        // The diffuse colour is white, yet it adds nothing to the expected values: they hold only
        // while no light is on.
        m.diffuse = {1, 1, 1, 1};
        m.ambient = c.matAmbient;
        m.emissive = c.emissive;
        dev->SetMaterial(m);
        Quad(-5, -5, 5, 5, 0);
        EXPECT_TRUE(Near(Frame(), 32, 32, c.r, c.g, c.b)) << "ambient " << std::hex << c.ambient;
    }
}

// White quads at several eye depths are mixed with red fog. The share of the quad's own colour is
// (30 - depth) / 20, held between 0 and 1: at depth 20 it is 0.5, so green and blue fall to 128;
// at 25 it is 0.25 and they fall to 64. Red stays at 255 throughout because the quad and the fog
// both have it in full.
TEST_F(GlTest, LinearFogBlendsByEyeDepthFromFloatBits) {
    dev->SetRenderState(RenderState::FogEnable, 1);
    dev->SetRenderState(RenderState::FogVertexMode, FogMode::Linear);
    dev->SetRenderState(RenderState::FogTableMode, FogMode::Linear);
    dev->SetRenderState(RenderState::FogColor, 0x00FF0000);
    // SetRenderState carries an integer, so the distance goes in as the bit pattern of the float.
    // A plain conversion to the integer 10 would be a different value once read as a float.
    dev->SetRenderState(RenderState::FogStart, FloatBitsU(10.0f));
    dev->SetRenderState(RenderState::FogEnd, FloatBitsU(30.0f));
    struct Case {
        float depth;
        int r, gb;
    } cases[] = {{5, 255, 255}, {20, 255, 128}, {25, 255, 64}, {40, 255, 0}};
    // Depths 5 and 40 lie outside the fog's span and test both clamps: the formula would give 1.25
    // and -0.5, and the picture must show pure white and pure fog colour.
    for (const Case& c : cases) {
        dev->Clear(7, 0, 1.0f, 0);
        Emissive(1, 1, 1);
        const float z = c.depth - 10.0f;
        // At 90 degrees a half size equal to the depth just fills the view, so the centre is
        // covered at each depth.
        Quad(-c.depth, -c.depth, c.depth, c.depth, z);
        EXPECT_TRUE(Near(Frame(), 32, 32, c.r, c.gb, c.gb)) << "depth " << c.depth;
    }
    // Pre-transformed quads are not fogged.
    dev->Clear(7, 0, 1.0f, 0);
    // The fog states are still on here, so a white result shows that the device leaves this vertex
    // format out of the fog.
    ScreenQuad(0, 0, kSize, kSize, 0.9f, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Frame(), 32, 32, 255, 255, 255));
}

// Each case lays down blue without blending, then draws red at alpha 0x80 with the factors under
// test. The target's alpha counts as one: DestAlpha acts like One and InvDestAlpha like Zero, so
// SrcAlpha with DestAlpha gives red 128 and leaves blue at 255.
TEST_F(GlTest, BlendFactorsByNumberWithDestinationAlphaReadingOne) {
    // Source: red at alpha 0.5 over blue.
    struct Case {
        uint32_t src, dst;
        int r, b;
    } cases[] = {
        {Blend::SrcAlpha, Blend::InvSrcAlpha, 128, 127},
        {Blend::One, Blend::One, 255, 255},
        {Blend::Zero, Blend::One, 0, 255},
        {Blend::SrcAlpha, Blend::DestAlpha, 128, 255},   // the fires' additive blend
        {Blend::InvDestAlpha, Blend::One, 0, 255},
        {Blend::DestAlpha, Blend::Zero, 255, 0},
        {Blend::One, Blend::SrcColor, 255, 0},
        {Blend::DestColor, Blend::InvDestColor, 0, 0},
    };
    dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
    // The source alpha has to be the quad's own 0x80 for the SrcAlpha cases, so the stage's alpha
    // is made to include the diffuse alpha.
    dev->SetTextureStageState(0, TextureStageState::AlphaOp, TexOp::Modulate);
    dev->SetTextureStageState(0, TextureStageState::AlphaArg2, TexArg::Diffuse);
    for (const Case& c : cases) {
        // Blending goes off for the background; otherwise the blue would be mixed with the picture
        // of the case before, by that case's factors.
        dev->SetRenderState(RenderState::AlphaBlendEnable, 0);
        ScreenQuad(0, 0, kSize, kSize, 0, 0xFF0000FF);
        dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
        dev->SetRenderState(RenderState::SrcBlend, c.src);
        dev->SetRenderState(RenderState::DestBlend, c.dst);
        // With DestColor and InvDestColor this red is multiplied by a blue target, which has no
        // red, and the blue by one minus itself, so the last case ends black.
        ScreenQuad(0, 0, kSize, kSize, 0, 0x80FF0000);
        EXPECT_TRUE(Near(Frame(), 32, 32, c.r, 0, c.b)) << "blend " << c.src << " " << c.dst;
    }
}

// The texture is 200, 100, 50 and the diffuse colour 128, 255, 255, different in each channel, so
// a result tells which argument was taken. Modulate gives 200 * 128 / 255 = 100 in red and leaves
// the texture's green and blue.
TEST_F(GlTest, TextureStageOperations) {
    TexturePtr tex = SolidTexture(4, 4, 200, 100, 50);
    dev->SetTexture(0, tex.get());
    struct Case {
        uint32_t op, arg1, arg2;
        int r, g, b;
    } cases[] = {
        {TexOp::Modulate, TexArg::Texture, TexArg::Diffuse, 100, 100, 50},
        {TexOp::SelectArg1, TexArg::Texture, TexArg::Diffuse, 200, 100, 50},
        {TexOp::SelectArg2, TexArg::Texture, TexArg::Diffuse, 128, 255, 255},
        {TexOp::Modulate, TexArg::Texture, TexArg::Current, 100, 100, 50},   // current = diffuse
        {TexOp::Disable, TexArg::Texture, TexArg::Diffuse, 128, 255, 255},
    };
    // The operation and both arguments are set anew for each case, so the cases do not depend on
    // their order. Disable ignores both arguments and lets the diffuse colour through.
    for (const Case& c : cases) {
        dev->SetTextureStageState(0, TextureStageState::ColorOp, c.op);
        dev->SetTextureStageState(0, TextureStageState::ColorArg1, c.arg1);
        dev->SetTextureStageState(0, TextureStageState::ColorArg2, c.arg2);
        ScreenQuad(0, 0, kSize, kSize, 0, 0xFF80FFFF);
        EXPECT_TRUE(Near(Frame(), 32, 32, c.r, c.g, c.b)) << "op " << c.op << " args " << c.arg1 << " " << c.arg2;
    }
    // An empty stage passes the diffuse colour through a modulate.
    dev->SetTextureStageState(0, TextureStageState::ColorOp, TexOp::Modulate);
    dev->SetTexture(0, nullptr);
    ScreenQuad(0, 0, kSize, kSize, 0, 0xFF80FFFF);
    EXPECT_TRUE(Near(Frame(), 32, 32, 128, 255, 255));
}

// The same minified quad is drawn with and without mip filtering. Averaged levels of the checker
// are grey, while a single texel of the full-size level is black or white, so one pixel tells
// which level was read.
TEST_F(GlTest, MipFilterUsesTheChainWhenMinified) {
    // A one-texel checker averages to grey in its small levels.
    Image img;
    img.width = img.height = 64;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Neighbouring texels differ, so any 2 by 2 block averages to 127.5 and each level
            // below the first is an even grey.
            const uint8_t v = ((x + y) & 1) ? 255 : 0;
            img.rgba.insert(img.rgba.end(), {v, v, v, 255});
        }
    // The level count of 0 asks for the whole chain: 64, 32, 16, 8, 4, 2 and 1 make the seven
    // levels expected below.
    TexturePtr tex = dev->CreateTexture(img, 0, "checker");
    EXPECT_EQ(tex->levels, 7);
    dev->SetTexture(0, tex.get());
    dev->SetTextureStageState(0, TextureStageState::MinFilter, TexFilter::Linear);
    dev->SetTextureStageState(0, TextureStageState::MagFilter, TexFilter::Linear);
    dev->SetTextureStageState(0, TextureStageState::MipFilter, TexFilter::Linear);
    ScreenQuad(0, 0, 4, 4, 0, 0xFFFFFFFF);   // 64 texels onto 4 pixels
    // Sixteen texels fall on each pixel, which selects level log2(16) = 4, four texels wide and
    // already grey.
    const Px grey = At(Frame(), 1, 1);
    EXPECT_NEAR(grey.r, 128, 12);
    // Without mip filtering the same draw samples the full-size level.
    dev->SetTextureStageState(0, TextureStageState::MinFilter, TexFilter::Point);
    dev->SetTextureStageState(0, TextureStageState::MipFilter, TexFilter::None);
    ScreenQuad(0, 0, 4, 4, 0, 0xFFFFFFFF);
    const Px sharp = At(Frame(), 1, 1);
    EXPECT_TRUE(sharp.r < 20 || sharp.r > 235) << sharp.r;
}

// A point's size in pixels should be the viewport height times the size times sqrt(1 / (A + B * d
// + C * d * d)). The two distances show that it shrinks with depth, and the two-coloured texture
// shows that one point is stretched over the whole picture.
TEST_F(GlTest, PointSpriteSizeFollowsTheScaleFormula) {
    // The game's settings: size 6, A = B = C = 0.5, lighting off, mesh format.
    dev->SetRenderState(RenderState::Lighting, 0);
    dev->SetRenderState(RenderState::PointSpriteEnable, 1);
    dev->SetRenderState(RenderState::PointScaleEnable, 1);
    dev->SetRenderState(RenderState::PointSize, FloatBitsU(6.0f));
    dev->SetRenderState(RenderState::PointScaleA, FloatBitsU(0.5f));
    dev->SetRenderState(RenderState::PointScaleB, FloatBitsU(0.5f));
    dev->SetRenderState(RenderState::PointScaleC, FloatBitsU(0.5f));
    // Left half red, right half green: the sprite carries the whole texture.
    Image img;
    img.width = img.height = 8;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            img.rgba.insert(img.rgba.end(), {uint8_t(x < 4 ? 255 : 0), uint8_t(x < 4 ? 0 : 255), 0, 255});
    // One level only, so the halves are not averaged together at a smaller size.
    TexturePtr tex = dev->CreateTexture(img, 1, "halves");
    dev->SetTexture(0, tex.get());
    for (float dist : {20.0f, 40.0f}) {
        dev->Clear(7, 0, 1.0f, 0);
        const MeshVertex p = V(0, 0, dist - 10.0f);
        dev->DrawPrimitiveUP(PrimitiveType::PointList, 1, &p, sizeof(MeshVertex));
        Image f = Frame();
        // At distance 20 the sum is 0.5 + 10 + 200 = 210.5 and the width 384 / sqrt(210.5), about
        // 26.5 pixels; at 40 it is 820.5 and about 13.4. The tolerance of 1.5 covers the rounding
        // to whole pixels at both edges.
        const double expected = kSize * 6.0 * std::sqrt(1.0 / (0.5 + 0.5 * dist + 0.5 * dist * dist));
        EXPECT_NEAR(Width(f, 32), expected, 1.5) << "distance " << dist;
        // A quarter of the width to either side of the centre is the middle of each half, away
        // from the seam and the rim: columns 26 and 38 at distance 20.
        EXPECT_GT(At(f, 32 - int(expected / 4), 32).r, 200);
        EXPECT_GT(At(f, 32 + int(expected / 4), 32).g, 200);
    }
}

// Four bands of 16 columns are counted in different ways, then one darkening quad over all of them
// shows which counts are at least 1. The counting must wrap at zero: a decrement that stopped
// there would leave the first band bright.
TEST_F(GlTest, StencilIncrAndDecrWrapAndLessEqualSelects) {
    // Counting passes as a shadow volume does, then the darkening test with ref 1.
    dev->SetRenderState(RenderState::ZWriteEnable, 0);
    dev->SetRenderState(RenderState::StencilEnable, 1);
    dev->SetRenderState(RenderState::StencilFunc, Cmp::Always);
    dev->SetRenderState(RenderState::StencilRef, 1);
    dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
    // Zero times the source plus one times the target leaves the colour as it was, so the white
    // quads of the counting passes change the stencil alone.
    dev->SetRenderState(RenderState::SrcBlend, Blend::Zero);
    dev->SetRenderState(RenderState::DestBlend, Blend::One);
    // Draws a full-height band from x0 to x1 that applies `op` to each stencil value it covers.
    // The test is Always during these calls, so each pixel passes whatever its count.
    auto pass = [&](uint32_t op, float x0, float x1) {
        dev->SetRenderState(RenderState::StencilPass, op);
        ScreenQuad(x0, 0, x1, kSize, 0, 0xFFFFFFFF);
    };
    pass(StencilOp::Decr, 0, 16);    // 0 - 1 wraps to 255: darkened
    pass(StencilOp::Incr, 16, 32);   // 1: darkened
    pass(StencilOp::Incr, 32, 48);
    pass(StencilOp::Decr, 32, 48);      // back to 0: left alone
    pass(StencilOp::DecrSat, 48, 64);   // stays 0
    EXPECT_TRUE(Near(Frame(), 8, 8, 0, 0, 0)) << "counting passes must not touch the colour";
    // The colour alone is cleared. The stencil must keep its counts, since the next draw depends
    // on them.
    dev->Clear(ClearFlag::Target, 0xFFFFFFFF, 1.0f, 0);
    dev->SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    dev->SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    dev->SetTextureStageState(0, TextureStageState::AlphaOp, TexOp::Modulate);
    dev->SetTextureStageState(0, TextureStageState::AlphaArg2, TexArg::Diffuse);
    // The reference stands on the left of the comparison: 1 <= stencil. The wrapped 255 and the 1
    // pass, the two zeros fail.
    dev->SetRenderState(RenderState::StencilFunc, Cmp::LessEqual);
    // With Keep the darkening reads the counts without changing them.
    dev->SetRenderState(RenderState::StencilPass, StencilOp::Keep);
    // Black at alpha 0x7F keeps 128/255 of what is below, so white becomes 128 where the test
    // passes.
    ScreenQuad(0, 0, kSize, kSize, 0, 0x7F000000);
    Image img = Frame();
    EXPECT_TRUE(Near(img, 8, 8, 128, 128, 128));
    EXPECT_TRUE(Near(img, 24, 8, 128, 128, 128));
    EXPECT_TRUE(Near(img, 40, 8, 255, 255, 255));
    EXPECT_TRUE(Near(img, 56, 8, 255, 255, 255));
}

// Front faces add one and back faces take one away, where they pass the depth test against the
// floor. A pixel whose floor point lies inside a box sees the front face but not the back, which
// the floor hides, and ends at 1; elsewhere the two cancel or neither is drawn.
TEST_F(GlTest, ShadowVolumeCountsOnlyWhereTheFloorIsInside) {
    Emissive(1, 1, 1);
    // The floor is at eye depth 20 and just fills the view. It must come before the volumes,
    // because its depth decides which of their faces count.
    Quad(-20, -20, 20, 20, 10);   // the floor, depth written
    // Two closed boxes, position-only vertices: one reaches through the floor, one
    // stands wholly in front of it.
    auto box = [](float x0, float x1, float z0, float z1, std::vector<float>& out) {
        const float y0 = -3, y1 = 3;
        // Corners 0 to 3 are the side towards the eye (z0), 4 to 7 the far side (z1), in the same
        // order round the box.
        const float c[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                               {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
        // Outward faces, clockwise seen from outside.
        const int f[12][3] = {{0, 3, 2}, {0, 2, 1}, {4, 5, 6}, {4, 6, 7}, {0, 4, 7}, {0, 7, 3},
                              {1, 2, 6}, {1, 6, 5}, {3, 7, 6}, {3, 6, 2}, {0, 1, 5}, {0, 5, 4}};
        // Each triangle is written out in full, nine floats for three positions, with no indices:
        // 12 triangles and 108 floats a box.
        for (auto& t : f)
            for (int k : t) out.insert(out.end(), {c[k][0], c[k][1], c[k][2]});
    };
    std::vector<float> vol;
    // This box spans eye depths 15 to 25, with the floor at 20 between its near and far sides.
    box(-6, -1, 5, 15, vol);   // through the floor
    // This one spans depths 12 to 16, so both its near and far sides lie before the floor.
    box(1, 6, 2, 6, vol);      // in front of it
    // The faces are clockwise from outside, so dropping the counter-clockwise ones leaves the
    // faces turned to the eye for the first pass.
    dev->SetRenderState(RenderState::CullMode, Cull::CCW);
    // If the volumes wrote depth, the near side of a box would hide its far side in the second
    // pass; the decrement would be lost and the box in front would darken the floor.
    dev->SetRenderState(RenderState::ZWriteEnable, 0);
    dev->SetRenderState(RenderState::StencilEnable, 1);
    dev->SetRenderState(RenderState::ShadeMode, Shade::Flat);
    dev->SetRenderState(RenderState::StencilFunc, Cmp::Always);
    dev->SetRenderState(RenderState::StencilRef, 1);
    dev->SetRenderState(RenderState::StencilPass, StencilOp::Incr);
    dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev->SetRenderState(RenderState::SrcBlend, Blend::Zero);
    dev->SetRenderState(RenderState::DestBlend, Blend::One);
    // The vertices are bare positions, so the format has to change to match the 12-byte stride of
    // the draws below.
    dev->SetVertexShader(Fvf::Xyz);
    dev->SetTexture(0, nullptr);
    // Nine floats make a triangle: two boxes give 216 floats and 24 triangles.
    const uint32_t tris = static_cast<uint32_t>(vol.size() / 9);
    dev->DrawPrimitiveUP(PrimitiveType::TriangleList, tris, vol.data(), 12);
    // The same triangles again with the other winding dropped: now the faces turned away are
    // drawn, and they count down.
    dev->SetRenderState(RenderState::CullMode, Cull::CW);
    dev->SetRenderState(RenderState::StencilPass, StencilOp::Decr);
    dev->DrawPrimitiveUP(PrimitiveType::TriangleList, tris, vol.data(), 12);
    dev->SetRenderState(RenderState::CullMode, Cull::CCW);
    dev->SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    dev->SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    dev->SetTextureStageState(0, TextureStageState::AlphaOp, TexOp::Modulate);
    dev->SetTextureStageState(0, TextureStageState::AlphaArg2, TexArg::Diffuse);
    dev->SetRenderState(RenderState::StencilFunc, Cmp::LessEqual);
    dev->SetRenderState(RenderState::StencilPass, StencilOp::Keep);
    ScreenQuad(0, 0, kSize, kSize, 0, 0x7F000000);
    Image img = Frame();
    // The ray through column 26 is at about x -2.6 on the box's near side (depth 15) and -3.4 on
    // the floor, both within -6 to -1, so the count stays at 1.
    EXPECT_TRUE(Near(img, 26, 32, 128, 128, 128)) << "floor inside the box";
    // Column 21 enters the near side at about x -4.9 but would be at -6.6 by the floor. It leaves
    // through the side at x -6, around depth 18, and that back face takes the count back to 0.
    EXPECT_TRUE(Near(img, 21, 32, 255, 255, 255)) << "ray leaves the box before the floor";
    // Column 40 crosses both the near and the far side of the second box before the floor: one up,
    // one down.
    EXPECT_TRUE(Near(img, 40, 32, 255, 255, 255)) << "box in front of the floor";
    EXPECT_TRUE(Near(img, 32, 8, 255, 255, 255)) << "outside both";
}

// The corners are given in pixels and the covered area is half open: columns 10 to 29 and rows 20
// to 39. Half a pixel of shift in either direction could add or lose a whole row or column.
TEST_F(GlTest, PretransformedQuadCoversExactPixels) {
    ScreenQuad(10, 20, 30, 40, 0.5f, 0xFF00FF00);
    Image img = Frame();
    // The first pixel inside and the first outside at each of the four edges, in all sixteen
    // combinations.
    for (int x : {9, 10, 29, 30})
        for (int y : {19, 20, 39, 40}) {
            const bool inside = x >= 10 && x < 30 && y >= 20 && y < 40;
            EXPECT_EQ(At(img, x, y).g > 128, inside) << x << "," << y;
        }
    // Lighting and transforms do not apply: a lit state with no lights changes nothing.
    EXPECT_TRUE(Near(img, 20, 30, 0, 255, 0));
}

// The count given to a draw is in primitives, not vertices: a strip of n triangles reads n + 2
// vertices, a list 3n and a point list n.
TEST_F(GlTest, TriangleStripAndListPrimitiveCounts) {
    // A strip of two triangles covers the quad; a list of one covers half of it.
    Emissive(1, 1, 1);
    // The diagonal runs from the upper right to the lower left. Pixel 22, 22 lies in the first
    // triangle and 42, 42 in the second, so each probe stands for one of them.
    const MeshVertex strip[4] = {V(-8, 8, 0), V(8, 8, 0), V(-8, -8, 0), V(8, -8, 0)};
    dev->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, strip, sizeof(MeshVertex));
    Image img = Frame();
    EXPECT_GT(At(img, 22, 22).r, 200);
    EXPECT_GT(At(img, 42, 42).r, 200);
    dev->Clear(7, 0, 1.0f, 0);
    // The same four vertices as a list: one triangle takes the first three and leaves the lower
    // right half black.
    dev->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, strip, sizeof(MeshVertex));
    img = Frame();
    EXPECT_GT(At(img, 22, 22).r, 200);
    EXPECT_LT(At(img, 42, 42).r, 50);
    // A point list draws one point per primitive.
    dev->Clear(7, 0, 1.0f, 0);
    dev->SetRenderState(RenderState::PointSize, FloatBitsU(3.0f));
    const MeshVertex pts[2] = {V(-5, 0, 0), V(5, 0, 0)};
    dev->DrawPrimitiveUP(PrimitiveType::PointList, 2, pts, sizeof(MeshVertex));
    img = Frame();
    // The point lands on the corner between pixels 15 and 16, so the sum of two neighbours is
    // tested and does not depend on how its three pixels are rounded.
    EXPECT_GT(At(img, 16, 32).r + At(img, 15, 31).r, 200);
    EXPECT_GT(At(img, 48, 32).r + At(img, 47, 31).r, 200);
}

// Each clear names some buffers, and the draw after it shows whether the others kept their
// contents. The steps build on one another: the depth written by the first quad is what hides the
// second.
TEST_F(GlTest, ClearFlagsTouchOnlyTheirBuffers) {
    Emissive(0, 0, 1);
    // Eye depth 5, against 30 for the red quads that follow.
    Quad(-20, -20, 20, 20, -5);   // near: writes depth
    dev->Clear(ClearFlag::Target, 0xFF00FF00, 1.0f, 0);
    EXPECT_TRUE(Near(Frame(), 32, 32, 0, 255, 0));
    Emissive(1, 0, 0);
    Quad(-20, -20, 20, 20, 20);   // far: hidden by the depth kept
    EXPECT_TRUE(Near(Frame(), 32, 32, 0, 255, 0));
    // The colour passed here is blue, so green staying on the screen shows that it is ignored
    // without the Target flag.
    dev->Clear(ClearFlag::ZBuffer, 0xFF0000FF, 1.0f, 0);
    EXPECT_TRUE(Near(Frame(), 32, 32, 0, 255, 0)) << "a depth clear keeps the colour";
    // The same red quad that was rejected before. It shows now, since the depth of the near quad
    // is gone.
    Quad(-20, -20, 20, 20, 20);
    EXPECT_TRUE(Near(Frame(), 32, 32, 255, 0, 0));
    // Stencil: clear to 5, then draw where the stencil equals 5.
    dev->Clear(ClearFlag::Stencil, 0, 1.0f, 5);
    dev->SetRenderState(RenderState::StencilEnable, 1);
    dev->SetRenderState(RenderState::StencilFunc, Cmp::Equal);
    dev->SetRenderState(RenderState::StencilRef, 5);
    ScreenQuad(0, 0, kSize, kSize, 0, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Frame(), 32, 32, 255, 255, 255));
    // The reference is still 5 and the stencil now holds 4, so the quad below must leave the new
    // black as it is.
    dev->Clear(ClearFlag::Stencil | ClearFlag::Target, 0, 1.0f, 4);
    ScreenQuad(0, 0, kSize, kSize, 0, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Frame(), 32, 32, 0, 0, 0));
}

// The first draw changes no colour but writes 1 into the left half of the stencil; the second
// makes that visible. Were the first one skipped, the stencil would hold 0 everywhere and the left
// half would stay black.
TEST_F(GlTest, AStencilTestNothingPassesStillRunsItsFailOperation) {
    // The device skips a draw whose stencil test fails on the value it knows the whole
    // buffer holds, but not one whose fail operation writes the stencil.
    dev->Clear(ClearFlag::Stencil | ClearFlag::Target, 0, 1.0f, 0);
    dev->SetRenderState(RenderState::StencilEnable, 1);
    dev->SetRenderState(RenderState::StencilFunc, Cmp::Equal);
    dev->SetRenderState(RenderState::StencilRef, 1);
    // Replace writes the reference, 1, at the pixels where the test 1 == 0 fails.
    dev->SetRenderState(RenderState::StencilFail, StencilOp::Replace);
    ScreenQuad(0, 0, kSize / 2, kSize, 0, 0xFFFFFFFF);   // fails everywhere, writes 1
    EXPECT_TRUE(Near(Frame(), 8, 8, 0, 0, 0));
    // Keep is needed for the second draw, which fails on the right half and would otherwise write
    // there too.
    dev->SetRenderState(RenderState::StencilFail, StencilOp::Keep);
    ScreenQuad(0, 0, kSize, kSize, 0, 0xFFFF0000);   // passes where the 1s are
    Image img = Frame();
    EXPECT_TRUE(Near(img, 8, 8, 255, 0, 0));
    EXPECT_TRUE(Near(img, 56, 8, 0, 0, 0));
}

// GL by default takes a flat triangle's colour from its last vertex, here blue, while the tests
// expect the first, red. The Gouraud draw at the end shows that the shade mode really switches.
TEST_F(GlTest, FlatShadingTakesTheFirstVertexColour) {
    dev->SetRenderState(RenderState::ShadeMode, Shade::Flat);
    ScreenVertex v[3] = {
        {0, 0, 0, 1, 0xFFFF0000, 0, 0, 0}, {64, 0, 0, 1, 0xFF00FF00, 0, 0, 0}, {0, 64, 0, 1, 0xFF0000FF, 0, 0, 0}};
    dev->SetVertexShader(Fvf::Screen);
    dev->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, sizeof(ScreenVertex));
    Image img = Frame();
    EXPECT_TRUE(Near(img, 5, 5, 255, 0, 0));
    // Nearly halfway from the red corner to the green one, where a blended triangle would have red
    // at about 124. Full red here means that nothing is interpolated.
    EXPECT_TRUE(Near(img, 30, 2, 255, 0, 0));
    dev->SetRenderState(RenderState::ShadeMode, Shade::Gouraud);
    dev->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, sizeof(ScreenVertex));
    EXPECT_LT(At(Frame(), 30, 2).r, 200);
}

// Checks that a subset draws the faces carrying its number, that a changed vertex shows in the
// next draw, that an unknown subset is harmless, and that the mesh's vertex format stays in effect
// afterwards.
TEST_F(GlTest, MeshSubsetsDrawTheirFacesAndFollowVertexWrites) {
    Mesh mesh;
    mesh.vertices = {V(-8, 8, 0), V(-2, 8, 0), V(-8, 2, 0), V(2, 8, 0), V(8, 8, 0), V(2, 2, 0)};
    mesh.indices = {0, 1, 2, 3, 4, 5};
    // One entry per face, not per vertex: the first triangle is subset 0, the second subset 1.
    mesh.attributes = {0, 1};
    Emissive(1, 1, 1);
    dev->SetVertexShader(Fvf::Xyz);   // drawing a mesh puts its own format in effect
    dev->DrawMeshSubset(mesh, 1);
    Image img = Frame();
    EXPECT_LT(At(img, 16, 16).r, 50);
    EXPECT_GT(At(img, 44, 16).r, 200);
    // Move subset 1 down and draw again: the new positions are used.
    for (int i = 3; i < 6; ++i) mesh.vertices[i].y -= 10;
    // The vertices were written in place, so the mesh is told before it is drawn again.
    mesh.MarkVerticesChanged();
    dev->Clear(7, 0, 1.0f, 0);
    dev->DrawMeshSubset(mesh, 1);
    dev->DrawMeshSubset(mesh, 7);   // no such subset: nothing
    img = Frame();
    EXPECT_LT(At(img, 44, 16).r, 50);
    EXPECT_GT(At(img, 44, 48).r, 200);
    // The format left in effect is the mesh's: a point list of MeshVertex draws.
    dev->SetRenderState(RenderState::PointSize, FloatBitsU(4.0f));
    const MeshVertex p = V(0, 0, 0);
    // No vertex format is set between the mesh draw and this one, and the 32-bit positions alone
    // set earlier would not fit this stride.
    dev->DrawPrimitiveUP(PrimitiveType::PointList, 1, &p, sizeof(MeshVertex));
    EXPECT_GT(At(Frame(), 32, 32).r, 200);
}

// Rather than compare glyph shapes, which depend on the font, the test looks at the number of lit
// pixels, their upper left corner and their colour.
TEST_F(GlTest, TextDrawsAtTheRectangleInItsColour) {
    FontPtr font = dev->CreateFont(16);
    ASSERT_TRUE(font);
    // Right and bottom are 0, less than left and top. Without clipping, the corner at 20, 10 is
    // enough to place the text.
    dev->DrawText(*font, "H", Rect{20, 10, 0, 0}, kTextNoClip, 0xFFFF0000);
    Image img = Frame();
    // The minimum starts at kSize, so a blank picture fails the upper bounds below as well as the
    // count.
    int lit = 0, minX = kSize, minY = kSize;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const Px p = At(img, x, y);
            if (p.r > 100) {
                ++lit;
                minX = std::min(minX, x);
                minY = std::min(minY, y);
            }
            EXPECT_LT(p.g + p.b, 10) << "text in red only";
        }
    EXPECT_GT(lit, 20);
    // The glyph may start a few pixels in from the corner, up to 4 across and 8 down, for the
    // space a font leaves round a letter, but not before it.
    EXPECT_GE(minX, 20);
    EXPECT_LE(minX, 24);
    EXPECT_GE(minY, 10);
    EXPECT_LE(minY, 18);
    // A 26-point crosshair "." is bigger than a 16-point one.
    dev->Clear(7, 0, 1.0f, 0);
    // The font is a temporary and lives until the end of this statement, which is long enough for
    // the draw.
    dev->DrawText(*dev->CreateFont(26), ".", Rect{32, 20, 0, 0}, kTextNoClip, 0xFFFF0000);
    img = Frame();
    int dot = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) dot += At(img, x, y).r > 100;
    EXPECT_GT(dot, 4);
}

// The arguments after the texture are scale, centre of rotation, angle, position and colour. The
// first sprite tests scale and position to the pixel, the last one the rotation.
TEST_F(GlTest, SpriteScalesMovesAndModulates) {
    TexturePtr tex = SolidTexture(4, 4, 255, 255, 255);
    // The game's states must not leak into the overlay.
    dev->SetRenderState(RenderState::FogEnable, 1);
    dev->SetRenderState(RenderState::StencilEnable, 1);
    // With this test no pixel could pass the stencil, so a sprite that shows at all was drawn
    // without the game's stencil state.
    dev->SetRenderState(RenderState::StencilFunc, Cmp::Never);
    // Four texels scaled by 3 and 2 make 12 by 8 pixels at 10, 5: columns 10 to 21 and rows 5 to
    // 12.
    dev->DrawSprite(tex.get(), {3, 2}, {0, 0}, 0, {10, 5}, 0xFF00FF00);
    Image img = Frame();
    for (int x : {9, 10, 21, 22})
        for (int y : {4, 5, 12, 13}) {
            const bool inside = x >= 10 && x < 22 && y >= 5 && y < 13;
            EXPECT_EQ(At(img, x, y).g > 128, inside) << x << "," << y;
            // The texture is white and the colour green, so any red would mean that the colour was
            // not multiplied in.
            EXPECT_LT(At(img, x, y).r, 10);
        }
    dev->DrawSprite(nullptr, {16, 12}, {0, 0}, 0, {0, 0}, 0xFFFFFFFF);   // nothing
    EXPECT_TRUE(Near(Frame(), 40, 40, 0, 0, 0));
    // A quarter turn about the centre of the scaled 16x8 picture stands it upright.
    dev->Clear(7, 0, 1.0f, 0);
    // The centre of rotation is given in scaled pixels: 8, 4 is the middle of the 16 by 8 picture
    // and lands at 28, 24. Turned, the picture covers columns 24 to 31 and rows 16 to 31.
    dev->DrawSprite(tex.get(), {4, 2}, {8, 4}, 3.14159265f / 2, {20, 20}, 0xFFFFFFFF);
    img = Frame();
    EXPECT_GT(At(img, 26, 18).r, 200);
    EXPECT_GT(At(img, 30, 30).r, 200);
    // This pixel and the next would be covered if the picture still lay flat, over columns 20 to
    // 35 and rows 20 to 27.
    EXPECT_LT(At(img, 21, 22).r, 50);
    EXPECT_LT(At(img, 34, 24).r, 50);
}

// Builds a full-screen and a windowed device, each asking for two samples, and checks size, halves
// and read-back after Present. Whether the display grants multisampling is printed, not demanded.
TEST_F(GlTest, FullScreenAndMultisampleDevicesRender) {
    for (bool windowed : {false, true}) {
        dev = MakeDevice(80, 60, windowed, 2);
        EXPECT_EQ(dev->Width(), 80);
        EXPECT_EQ(dev->Height(), 60);
        dev->Clear(7, 0xFF0000FF, 1.0f, 0);
        ScreenQuad(0, 0, 40, 60, 0, 0xFFFF0000);
        dev->Present();
        Image img = Frame();
        ASSERT_EQ(img.width, 80);
        EXPECT_TRUE(Near(img, 10, 30, 255, 0, 0));
        EXPECT_TRUE(Near(img, 70, 30, 0, 0, 255));
        // A diagonal edge gets in-between colours only when the samples are real.
        auto* gl = dynamic_cast<GlDevice*>(dev.get());
        ASSERT_NE(gl, nullptr);
        std::printf("multisample: %s, full screen: %s\n", gl->Multisampled() ? "yes" : "no",
                    gl->Fullscreen() ? "yes" : "no");
        // The TARNIX_WINDOWED variable keeps even a device asked to be full screen in a window, so
        // the expectation depends on it.
        EXPECT_EQ(gl->Fullscreen(), !windowed && !std::getenv("TARNIX_WINDOWED"));
        if (gl->Multisampled()) {
            ScreenVertex tri[3] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                                   {80, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                                   {0, 60, 0, 1, 0xFFFFFFFF, 0, 0, 0}};
            dev->Clear(7, 0, 1.0f, 0);
            dev->SetVertexShader(Fvf::Screen);
            dev->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, tri, sizeof(ScreenVertex));
            img = Frame();
            int partial = 0;
            // The slanted edge crosses row 30 near column 39. With one sample each pixel there is
            // black or white; with more, a pixel on the edge can be partly covered and fall
            // between 30 and 225.
            for (int x = 0; x < 80; ++x) {
                const int r = At(img, x, 30).r;
                partial += r > 30 && r < 225;
            }
            EXPECT_GT(partial, 0);
        }
    }
}

// Drawn into the window's own buffer, the presented frame reads back after Present;
// when the window changes size the device moves to its own target and keeps the frame.
TEST_F(GlTest, PresentedFramesReadBackWhereverTheyAreDrawn) {
    dev = MakeDevice(80, 60, true, 0);
    auto* gl = dynamic_cast<GlDevice*>(dev.get());
    ASSERT_NE(gl, nullptr);
    std::printf("drawn into the window: %s\n", gl->DrawsToWindow() ? "yes" : "no");
    // The left half is red, green, then red again, so a frame left over from the pass before has
    // the wrong colour and is noticed.
    for (int pass = 0; pass < 3; ++pass) {
        // The window grows to 120 by 90 before the last frame, but the picture must still be the
        // device's 80 by 60.
        if (pass == 2) SDL_SetWindowSize(system_->Window(), 120, 90);
        dev->Clear(7, 0xFF0000FF, 1.0f, 0);
        ScreenQuad(0, 0, 40, 60, 0, pass == 1 ? 0xFF00FF00 : 0xFFFF0000);
        dev->Present();
        const Image img = Frame();
        ASSERT_EQ(img.width, 80);
        ASSERT_EQ(img.height, 60);
        EXPECT_TRUE(Near(img, 10, 30, pass == 1 ? 0 : 255, pass == 1 ? 255 : 0, 0)) << "pass " << pass;
        EXPECT_TRUE(Near(img, 70, 30, 0, 0, 255)) << "pass " << pass;
    }
    // This holds after the resize whatever the first line printed: the device either moved to its
    // own target or was there from the start.
    EXPECT_FALSE(gl->DrawsToWindow());
}

// Bad arguments must raise DeviceError before anything is read, while a count of zero and a bad
// face in a mesh are passed over without an error.
TEST_F(GlTest, BadDrawsFailWithAMessage) {
    const float v[9] = {};
    dev->SetVertexShader(Fvf::Mesh);
    // Twelve bytes a vertex is too little for the mesh format set above, although the array itself
    // holds three such vertices.
    EXPECT_THROW(dev->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, 12), DeviceError);
    EXPECT_THROW(dev->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, nullptr, 32), DeviceError);
    // With no primitives the null pointer does not matter, unlike in the line before.
    dev->DrawPrimitiveUP(PrimitiveType::TriangleList, 0, nullptr, 32);   // nothing to draw
    Image empty;
    EXPECT_THROW(dev->CreateTexture(empty, 1, "empty.tga"), DeviceError);
    // A mesh face naming a vertex that does not exist is skipped, not read.
    Mesh mesh;
    mesh.vertices = {V(-8, 8, 0), V(8, 8, 0), V(-8, -8, 0)};
    // The second face names vertex 900 of three. The first face must still be drawn, so the bad
    // one cannot make the whole subset fail.
    mesh.indices = {0, 1, 2, 0, 1, 900};
    mesh.attributes = {0, 0};
    Emissive(1, 1, 1);
    dev->DrawMeshSubset(mesh, 0);
    EXPECT_GT(At(Frame(), 20, 20).r, 200);
}

// The rectangle is left, top, right, bottom and half open: columns 16 to 47, rows 8 to 39. GL's
// own scissor counts rows from the bottom and also limits its clears, so both must be dealt with
// for these pixels to come out right.
TEST_F(GlTest, ScissorClipsDrawsButNeverClears) {
    dev->SetRenderState(RenderState::ScissorTestEnable, 1);
    dev->SetScissorRect(Rect{16, 8, 48, 40});
    dev->Clear(ClearFlag::Target, 0xFF0000FF, 1.0f, 0);   // blue everywhere
    dev->SetRenderState(RenderState::ZEnable, 0);
    ScreenQuad(0, 0, kSize, kSize, 0, 0xFFFFFFFF);
    Image img = Frame();
    EXPECT_TRUE(Near(img, 16, 8, 255, 255, 255, 0));
    EXPECT_TRUE(Near(img, 47, 39, 255, 255, 255, 0));
    // One pixel beyond each of the four sides, and one far away. Taken upside down, the rectangle
    // would cover rows 24 to 55 and light the pixel at row 40.
    for (auto [x, y] : {std::pair{15, 20}, {48, 20}, {30, 7}, {30, 40}, {2, 60}})
        EXPECT_TRUE(Near(img, x, y, 0, 0, 255, 0)) << x << "," << y;
    // By now the clip has been used by a draw, a different situation from the first clear, which
    // came before any.
    dev->Clear(ClearFlag::Target, 0xFFFF0000, 1.0f, 0);   // after a clipped draw, still everywhere
    EXPECT_TRUE(Near(Frame(), 2, 60, 255, 0, 0, 0));
    // Off again: the next draw reaches every pixel.
    dev->SetRenderState(RenderState::ScissorTestEnable, 0);
    ScreenQuad(0, 0, kSize, kSize, 0, 0xFF00FF00);
    EXPECT_TRUE(Near(Frame(), 2, 60, 0, 255, 0, 0));
}

// The scissor is switched off after a draw has used it, and no other draw follows before the
// sprite. Pixel 40, 40 lies outside the old 8 by 8 clip, so it turns green only if the sprite goes
// by the state as it is now.
TEST_F(GlTest, OverlaysFollowTheScissorAsSetNotAsLastDrawn) {
    dev->SetRenderState(RenderState::ScissorTestEnable, 1);
    dev->SetScissorRect(Rect{0, 0, 8, 8});
    dev->SetRenderState(RenderState::ZEnable, 0);
    ScreenQuad(0, 0, kSize, kSize, 0, 0xFFFFFFFF);   // the clip reaches GL with this draw
    dev->SetRenderState(RenderState::ScissorTestEnable, 0);
    dev->DrawSprite(SolidTexture(kSize, kSize, 0, 255, 0).get(), {1, 1}, {0, 0}, 0, {0, 0}, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Frame(), 40, 40, 0, 255, 0, 0));
}

// Drawing straight into the window and drawing into our own framebuffer (copied at
// Present) give the same frame, byte for byte: edges, mip filtering, fog, sprites,
// blending, stencil, scissor and text.
TEST_F(GlTest, PresentingInPlaceGivesTheSameFrameAsTheOwnFramebuffer) {
    // Big enough for texel edges and rounding to show anywhere they could.
    const int w = 320, h = 240;
    // Draws the whole scene and returns the presented frame. ResetScene and ScreenQuad are not
    // given `d`, so this must be called with the fixture's current `dev`, as both calls below do;
    // another device would get only part of the scene.
    auto draw = [&](Device& d) -> Image {
        ResetScene();
        d.SetTransform(TransformType::Projection,
                       MatrixPerspectiveFovLH(3.14159265f / 2, float(w) / h, 1.0f, 100.0f));
        d.SetRenderState(RenderState::Lighting, 0);
        d.SetRenderState(RenderState::FogEnable, 1);
        d.SetRenderState(RenderState::FogTableMode, FogMode::Linear);
        d.SetRenderState(RenderState::FogColor, 0xFF204060);
        d.SetRenderState(RenderState::FogStart, FloatBitsU(5.0f));
        d.SetRenderState(RenderState::FogEnd, FloatBitsU(40.0f));
        d.SetTextureStageState(0, TextureStageState::MinFilter, TexFilter::Linear);
        d.SetTextureStageState(0, TextureStageState::MagFilter, TexFilter::Linear);
        d.SetTextureStageState(0, TextureStageState::MipFilter, TexFilter::Linear);
        Image checker;
        checker.width = checker.height = 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                checker.rgba.insert(checker.rgba.end(),
                                    {uint8_t((x ^ y) & 1 ? 230 : 20), uint8_t(x * 15), uint8_t(y * 15), 255});
        TexturePtr tex = d.CreateTexture(checker, 0, "checker");
        d.SetTexture(0, tex.get());
        // A floor running away from the eye, and thin slanted triangles whose edges
        // cross many pixel centres.
        MeshVertex floor[6] = {V(-20, -3, -5, 0, 0), V(20, -3, -5, 8, 0), V(-20, -3, 60, 0, 8),
                               V(20, -3, -5, 8, 0),  V(20, -3, 60, 8, 8), V(-20, -3, 60, 0, 8)};
        d.DrawPrimitiveUP(PrimitiveType::TriangleList, 2, floor, sizeof(MeshVertex));
        MeshVertex slivers[6] = {V(-9, 7, 0, 0, 0),  V(9, 6, 0, 1, 0),     V(-9, 6.6f, 0, 0, 1),
                                 V(-3, -9, 1, 0, 0), V(-2.7f, 9, 1, 1, 1), V(3.1f, -9, 1, 1, 0)};
        d.DrawPrimitiveUP(PrimitiveType::TriangleList, 2, slivers, sizeof(MeshVertex));
        d.SetRenderState(RenderState::FogEnable, 0);
        // Edges through pixel centres: which side owns them is the rasteriser's rule,
        // and the rule sees the rows in the order they are stored.
        ScreenVertex ties[3] = {{0.5f, 0.5f, 0, 1, 0xFF30C030, 0, 0, 0},
                                {40.5f, 20.5f, 0, 1, 0xFF30C030, 0, 0, 0},
                                {0.5f, 40.5f, 0, 1, 0xFF30C030, 0, 0, 0}};
        // The triangle's vertices are in pixels, so the format changes for this one draw and goes
        // back to the mesh's for the points below.
        d.SetVertexShader(Fvf::Screen);
        d.DrawPrimitiveUP(PrimitiveType::TriangleList, 1, ties, sizeof(ScreenVertex));
        d.SetVertexShader(Fvf::Mesh);
        // Sprites with their texture's two halves, blended.
        d.SetRenderState(RenderState::PointSpriteEnable, 1);
        d.SetRenderState(RenderState::PointSize, FloatBitsU(14.0f));
        d.SetRenderState(RenderState::AlphaBlendEnable, 1);
        d.SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
        d.SetRenderState(RenderState::DestBlend, Blend::One);
        const MeshVertex points[2] = {V(-4, 3, 2), V(5, -2, 4)};
        d.DrawPrimitiveUP(PrimitiveType::PointList, 2, points, sizeof(MeshVertex));
        d.SetRenderState(RenderState::PointSpriteEnable, 0);
        // A stencil count, then a scissored, blended screen quad where it is set.
        d.SetRenderState(RenderState::StencilEnable, 1);
        d.SetRenderState(RenderState::StencilFunc, Cmp::Always);
        d.SetRenderState(RenderState::StencilPass, StencilOp::Incr);
        d.SetTexture(0, nullptr);
        // The additive blend from the points is still on and the quad is black at alpha 0, so it
        // adds nothing to the colour and only counts in the stencil. Its fractional edges test the
        // rounding of coverage there too.
        ScreenQuad(10.5f, 12.25f, 140.75f, 151.5f, 0, 0x00000000);
        d.SetRenderState(RenderState::StencilFunc, Cmp::LessEqual);
        d.SetRenderState(RenderState::StencilRef, 1);
        d.SetRenderState(RenderState::StencilPass, StencilOp::Keep);
        d.SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
        d.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
        d.SetRenderState(RenderState::ScissorTestEnable, 1);
        // The magenta quad ends up where this rectangle and the stencil quad overlap, roughly
        // columns 10 to 132 and rows 20 to 151, so its edges come partly from the one and partly
        // from the other.
        d.SetScissorRect(Rect{5, 20, 133, 160});
        ScreenQuad(0, 0, float(w), float(h), 0, 0x80FF00FF);
        d.SetRenderState(RenderState::ScissorTestEnable, 0);
        d.SetRenderState(RenderState::StencilEnable, 0);
        d.SetRenderState(RenderState::AlphaBlendEnable, 0);
        d.DrawText(*d.CreateFont(14), "Tq", Rect{30, 2, 0, 0}, kTextNoClip, 0xFFFFEE00);
        d.Present();
        return d.ReadFrame();
    };
    dev = MakeDevice(w, h, true, 0);
    auto* gl = dynamic_cast<GlDevice*>(dev.get());
    ASSERT_NE(gl, nullptr);
    // Without a suitable window buffer both runs would use the own framebuffer, and comparing them
    // would prove nothing.
    if (!gl->DrawsToWindow()) GTEST_SKIP() << "this display has no window buffer like our framebuffer";
    const Image inPlace = draw(*dev);
    // The variable is set just round the creation of the second device and removed at once, so
    // devices made by later tests do not inherit it.
    setenv("TARNIX_GL_PLAIN", "window", 1);
    dev = MakeDevice(w, h, true, 0);
    unsetenv("TARNIX_GL_PLAIN");
    gl = dynamic_cast<GlDevice*>(dev.get());
    ASSERT_FALSE(gl->DrawsToWindow());
    const Image own = draw(*dev);
    // The sizes must agree before the loop, which indexes both pictures by the length of one.
    ASSERT_EQ(inPlace.rgba.size(), own.rgba.size());
    size_t differing = 0;
    for (size_t i = 0; i < own.rgba.size(); ++i) differing += inPlace.rgba[i] != own.rgba[i];
    EXPECT_EQ(differing, 0u);
    // The scene is not trivially black: the scissored quad, the floor and the text show.
    EXPECT_GT(At(own, 20, 40).r, 100);
}

TEST_F(GlTest, PiecesHiddenBehindTheMeshsOwnOpaqueFacesAreLeftOutAndNothingElse) {
    // Subset 0: seventeen pieces of 32 small faces each, drawn first: sixteen behind
    // the wall, the last one beside it. Subset 1: the wall, x and y -6..6 at z 0,
    // clockwise on screen or turned away.
    auto build = [&](Mesh& mesh, bool facing) {
        auto quad = [&](float x0, float y0, float x1, float y1, float z, uint32_t attribute, bool cw) {
            // The index of the quad's first vertex, taken before the four are added. The full mesh
            // has 273 quads and 1092 vertices, well within 16 bits.
            const uint16_t b = static_cast<uint16_t>(mesh.vertices.size());
            for (const MeshVertex& v : {V(x0, y1, z), V(x1, y1, z), V(x0, y0, z), V(x1, y0, z)})
                mesh.vertices.push_back(v);
            const uint16_t shown[6] = {
                b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 2)};
            const uint16_t turned[6] = {
                b, uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)};
            mesh.indices.insert(mesh.indices.end(), cw ? shown : turned, (cw ? shown : turned) + 6);
            // Two entries, one for each triangle of the quad.
            mesh.attributes.insert(mesh.attributes.end(), {attribute, attribute});
        };
        for (int piece = 0; piece < 17; ++piece) {
            // The sixteen pieces form a 4 by 4 grid with centres at -4.5, -1.5, 1.5 and 4.5. They
            // reach 5.5 at most, inside the wall's 6, and lie farther from the eye, so perspective
            // draws them further in still. The last one, at x 20, stands clear of the wall.
            const float x = piece < 16 ? -4.5f + 3.0f * static_cast<float>(piece % 4) : 20.0f;
            const float y = piece < 16 ? -4.5f + 3.0f * static_cast<float>(piece / 4) : 0.0f;
            // Sixteen quads of two faces, each one unit behind the last, make the 32 faces of a
            // piece.
            for (int q = 0; q < 16; ++q) quad(x - 1, y - 1, x + 1, y + 1, 12.0f + static_cast<float>(q), 0, true);
        }
        quad(-6, -6, 6, 6, 0, 1, facing);
    };

    struct Case {
        const char* name;
        float wallAlpha;
        uint8_t textureAlpha;
        bool wallFacing;
        uint64_t hidden;
    };
    const Case cases[] = {
        {"opaque wall", 1.0f, 255, true, 16},
        {"blended wall", 0.5f, 255, true, 0},
        {"wall with a translucent texture", 1.0f, 128, true, 0},
        {"wall turned away and culled", 1.0f, 255, false, 0},
    };
    // Each case's frame and the pieces left out, on one device.
    auto play = [&](const char* plain) {
        setenv("TARNIX_GL_PLAIN", plain, 1);
        dev = MakeDevice(kSize, kSize, true, 0);
        unsetenv("TARNIX_GL_PLAIN");
        auto* gl = dynamic_cast<GlDevice*>(dev.get());
        std::vector<std::pair<Image, uint64_t>> out;
        for (const Case& c : cases) {
            Mesh mesh;
            build(mesh, c.wallFacing);
            mesh.device = dev.get();
            ResetScene();
            // This drops the wall that is turned away, so in that case it is not drawn and must
            // not hide anything.
            dev->SetRenderState(RenderState::CullMode, Cull::CCW);
            // Blending is on in all cases, so the opaque wall has to be told from the others by
            // its alpha, not by the blend state.
            dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
            dev->SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
            dev->SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
            // The wall's alpha is the product of both sources, so either a material at 0.5 or a
            // texture at 128 is enough to let the red behind it show.
            dev->SetTextureStageState(0, TextureStageState::AlphaOp, TexOp::Modulate);   // texture times material
            TexturePtr texture = SolidTexture(4, 4, 255, 255, 255, c.textureAlpha);
            Material red, green;
            red.emissive = {1, 0, 0, 1};
            red.diffuse = {0, 0, 0, 1};
            green.emissive = {0, 1, 0, 1};
            green.diffuse = {0, 0, 0, c.wallAlpha};
            // Indexed by subset: the untextured red look for the pieces, the textured green one
            // for the wall.
            const SubsetLook looks[2] = {{nullptr, &red}, {texture.get(), &green}};
            // The device's count runs on from case to case, so each case takes the difference.
            const uint64_t before = gl->Pieces().hidden;
            dev->DrawMeshSubsets(mesh, looks, 2);
            dev->Present();
            out.emplace_back(Frame(), gl->Pieces().hidden - before);
        }
        return out;
    };
    // Both ways of drawing are covered: first with the window's buffer allowed, then with the own
    // framebuffer.
    for (const char* path : {"", "window"}) {
        SCOPED_TRACE(std::string("TARNIX_GL_PLAIN=") + path);
        const auto fast = play(path);
        // The variable holds a list separated by commas. For the first path this gives
        // ",occlusion", with an empty first entry, and for the second "window,occlusion".
        const auto plain = play((std::string(path) + ",occlusion").c_str());
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            // The count shows that the saving really took place or was rightly held back; equal
            // pictures alone would also come from a device that hides nothing.
            EXPECT_EQ(fast[i].second, cases[i].hidden);
            EXPECT_EQ(plain[i].second, 0u);
            EXPECT_TRUE(fast[i].first.rgba == plain[i].first.rgba);
        }
        // The piece beside the wall is drawn, and the wall in front of the others.
        EXPECT_TRUE(Near(fast[0].first, 60, 32, 255, 0, 0));
        EXPECT_TRUE(Near(fast[0].first, 32, 32, 0, 255, 0));
        // With the wall culled, the ray through the centre pixel runs between the four middle
        // pieces at first and meets only their farther quads, from about depth 32. Fewer quads in
        // a piece could leave this pixel black.
        EXPECT_TRUE(Near(fast[3].first, 32, 32, 255, 0, 0));
    }
}
