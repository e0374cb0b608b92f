// The muzzle overlay of the weapon in hand: the shotgun's smoke, the Thompson's flash.
#include <sstream>
#include "combat/combat_fixture.h"
#include "game/graphics/graphics.h"

namespace {

struct OverlayTest : CombatTest {
    void SetUp() override {
        CombatTest::SetUp();
        Fires& f = g.fires;
        auto make = [&](const char* name) {
            return g.device().CreateTexture(Image{1, 1, std::vector<uint8_t>(4)}, 1, name);
        };
        f.smokeTextureA = make("A");
        f.smokeTextureB = make("B");
        f.smokeTextureC = make("C");
        f.flashTextureA = make("FA");
        f.flashTextureB = make("FB");
        // Light 7 starts lit, because the tests measure the frame in which the overlay code turns
        // it off.
        g.device().LightEnable(7, true);
        t.device().keepLog = true;
    }
    // One frame's result: a texture of "-" with zeros means no sprite was logged, and light7 is
    // read after the draw call, so entry i shows the state that call i left.
    struct Drawn {
        std::string texture;
        float x, y, scale;
        bool light7;
    };
    // One overlay call per frame until the effect ends (at most `limit` frames).
    std::vector<Drawn> Run(int limit) {
        std::vector<Drawn> out;
        // Run starts the effect itself and stops once DrawMuzzleOverlay clears the flag, so the
        // size of the result is the effect's length in frames. A result as long as the limit of 40
        // would mean the effect was still active.
        g.fireCycle.muzzleEffectActive = true;
        for (int i = 0; i < limit && g.fireCycle.muzzleEffectActive; ++i) {
            // Without clearing, an earlier frame's sprite would be parsed again and an empty frame
            // could not show as "-".
            t.device().ClearLog();
            DrawMuzzleOverlay(g);
            Drawn d{"-", 0, 0, 0, t.device().lightEnabled[7]};
            for (const std::string& l : t.device().log) {
                // rfind at position 0 tests for a prefix; the 11 below is its length with the
                // blank. The vertical scale is read into sy only to reach x and y, and if a frame
                // logged several sprites the last would win.
                if (l.rfind("DrawSprite ", 0) != 0) continue;
                std::istringstream in(l.substr(11));
                float sy;
                in >> d.texture >> d.scale >> sy >> d.x >> d.y;
            }
            out.push_back(d);
        }
        return out;
    }
};

TEST_F(OverlayTest, TheSmokeRunsTwentyFramesRisingTwelvePixelsAFrame) {
    g.weapons.primaryWeapon = 1;
    g.weapons.primaryAmmo[1] = 5;
    const std::vector<Drawn> d = Run(40);
    ASSERT_EQ(d.size(), 20u);
    std::string sequence;
    for (const Drawn& f : d) sequence += f.texture;
    // Seven frames of C, two without a sprite, six of B, four of A and a last C make the 20.
    EXPECT_EQ(sequence, "CCCCCCC--BBBBBBAAAAC");
    for (size_t i = 0; i < d.size(); ++i) {
        if (d[i].texture == "-") continue;
        EXPECT_EQ(d[i].x, 360.0f);
        EXPECT_EQ(d[i].scale, 8.0f);
        // The rise counts the two empty frames too: the first B is frame 9, at 200 - 108 = 92.
        EXPECT_FLOAT_EQ(d[i].y, 200.0f - 12.0f * static_cast<float>(i)) << i;
    }
    // The shot's light goes out from the sixth frame.
    for (size_t i = 0; i < d.size(); ++i) EXPECT_EQ(d[i].light7, i < 5) << i;
    // The counter is back at 0, so the next shot starts the sequence from its first frame.
    EXPECT_EQ(g.fires.smokeFrame, 0);
}

TEST_F(OverlayTest, TheFlashAlternatesForElevenFrames) {
    g.weapons.primaryWeapon = 2;
    g.weapons.primaryAmmo[2] = 5;
    g.settings.heightOffset = 256;
    const std::vector<Drawn> d = Run(40);
    ASSERT_EQ(d.size(), 11u);
    std::string sequence;
    for (const Drawn& f : d) sequence += f.texture + " ";
    // Five FB FA pairs and one more FA make the 11 frames, so the last two show the same texture.
    EXPECT_EQ(sequence, "FB FA FB FA FB FA FB FA FB FA FA ");
    for (size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(d[i].light7, i < 4) << i;
        EXPECT_EQ(d[i].x, 630.0f);
        EXPECT_EQ(d[i].y, 470.0f);
        EXPECT_FLOAT_EQ(d[i].scale, 4.4f);
    }
}

// The shot that takes the last round lights light 7 and starts the overlay as any
// shot does: the overlay is not drawn, but its light still goes out on time.
TEST_F(OverlayTest, AfterTheLastRoundNothingIsDrawnAndTheLightGoesOutOnTime) {
    struct Case {
        uint8_t weapon;
        size_t frames, lightFrames;
    };
    for (const Case c : {Case{1, 20, 5}, Case{2, 11, 4}}) {
        g.weapons.primaryWeapon = c.weapon;
        g.weapons.primaryAmmo[c.weapon] = 0;
        // The previous case ended with the light out, so it is lit again here.
        g.device().LightEnable(7, true);
        const std::vector<Drawn> d = Run(40);
        ASSERT_EQ(d.size(), c.frames) << int(c.weapon);
        for (size_t i = 0; i < d.size(); ++i) {
            EXPECT_EQ(d[i].texture, "-") << i;
            EXPECT_EQ(d[i].light7, i < c.lightFrames) << int(c.weapon) << " " << i;
        }
        EXPECT_EQ(t.device().spriteDraws, 0);
        EXPECT_EQ(g.fires.smokeFrame + g.fires.flashFrame, 0);
    }
}

TEST_F(OverlayTest, InBulletTimeTheSmokeRisesFourPixelsAFrame) {
    g.weapons.primaryWeapon = 1;
    g.weapons.primaryAmmo[1] = 5;
    g.settings.heightOffset = -168;
    g.bulletTime.bulletTimeActive = true;
    const std::vector<Drawn> d = Run(40);
    ASSERT_EQ(d.size(), 20u);
    // Half the height offset of -168 moves the sprite by -84, and three frames at 4 pixels raise
    // it by 12, which gives 104.
    EXPECT_FLOAT_EQ(d[3].y, -84.0f + 200.0f - 12.0f);
    EXPECT_EQ(d[3].x, 320.0f);
}

}   // namespace
