// Fires, their animation and drawing, and the light jitter.
#include <algorithm>
#include "combat/combat_fixture.h"

namespace {

struct EffectsTest : CombatTest {
    void SetUp() override {
        CombatTest::SetUp();
        RoomWithObjects(false);
        t.device().ClearLog();
    }
    // The fires share one array with 51 sprites each, so sprite 1 of fire 4 is element 51 * 4 + 1
    // = 205.
    const MeshVertex& Sprite(int fire, int j) const { return g.fires.fireSprites[51 * fire + j]; }
    // Counts the logged point list draws of 51 sprites, one for each fire drawn. Tests set keepLog
    // before the draws they want counted.
    int PointDraws() {
        return static_cast<int>(
            std::count_if(t.device().log.begin(), t.device().log.end(),
                          [](const std::string& l) { return l.rfind("DrawPrimitiveUP 1 51", 0) == 0; }));
    }
};

TEST_F(EffectsTest, AFireScattersItsEvenSpritesAndStacksItsOddOnesOnTheCentre) {
    CreateFire(g, 390, 230, 190);
    EXPECT_EQ(g.fires.fireCount, 1);
    for (int j = 0; j < 51; ++j) {
        const MeshVertex& s = Sprite(0, j);
        EXPECT_EQ(s.y, 230.0f);
        if (j % 2) {
            EXPECT_EQ(s.x, 390.0f);
            EXPECT_EQ(s.z, 190.0f);
        } else {
            EXPECT_TRUE(s.x > 380 && s.x <= 390) << j;
            EXPECT_TRUE(s.z > 180 && s.z <= 190) << j;
        }
    }
}

// Sprites 0 to 25 are the bed and stay at the fire's height of 100. Sprites 26 to 44 climb to at
// most 60 above it, and 45 to 50 to at most 90.
TEST_F(EffectsTest, FlamesClimbAndDropBackToTheBedAndTheBedStays) {
    CreateFire(g, 0, 100, 0);
    float highestFlame = 0, highestTip = 0;
    bool flameDropped = false;
    for (int frame = 0; frame < 200; ++frame) {
        std::array<float, 51> before{};
        for (int j = 0; j < 51; ++j) before[j] = Sprite(0, j).y;
        DrawFires(g);
        for (int j = 0; j < 26; ++j) ASSERT_EQ(Sprite(0, j).y, 100.0f);
        for (int j = 26; j < 51; ++j) {
            const float y = Sprite(0, j).y, ceiling = j < 45 ? 160.0f : 190.0f;
            ASSERT_LE(y, ceiling);
            // Either a climb of under 4 or back exactly on the bed.
            ASSERT_TRUE((y >= before[j] && y < before[j] + 4) || y == 100.0f) << j;
            // The sprite must have been above the bed before the draw, because one still resting
            // there also has y = 100.
            if (y == 100.0f && before[j] > 100.0f && j < 45) flameDropped = true;
            (j < 45 ? highestFlame : highestTip) = std::max(j < 45 ? highestFlame : highestTip, y);
        }
    }
    // The checks in the loop would also pass for sprites that never move, so these three prove
    // that flames rise close to their ceilings and come back down.
    EXPECT_TRUE(flameDropped);
    EXPECT_GT(highestFlame, 150.0f);
    EXPECT_GT(highestTip, 175.0f);
}

TEST_F(EffectsTest, TheFlameTextureRunsItsEighteenFrameSequence) {
    CreateFire(g, 0, 0, 0);
    // The frame index each draw binds (the textures themselves are loaded by Bitmap).
    std::vector<int> frames;
    // fireFrame is read before DrawFires, since the call advances it. A round is 18 draws, six
    // indices for three draws each. Index 6 then lasts one draw and takes the place of the first 0
    // in the next round.
    for (int i = 0; i < 36; ++i) {
        frames.push_back(g.fires.fireFrame);
        DrawFires(g);
    }
    const std::vector<int> first = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5};
    const std::vector<int> loop = {6, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5};
    EXPECT_EQ(std::vector<int>(frames.begin(), frames.begin() + 18), first);
    EXPECT_EQ(std::vector<int>(frames.begin() + 18, frames.end()), loop);
}

TEST_F(EffectsTest, AHiddenFireKeepsAnimatingButIsNotDrawn) {
    CreateFire(g, 0, 0, 0);
    CreateFire(g, 500, 0, 0);
    g.fires.fireHidden[1] = -1;
    t.device().keepLog = true;
    for (int i = 0; i < 40; ++i) DrawFires(g);
    // Forty calls with two fires give 40 draws, not 80, while the sprites of the hidden fire still
    // rise.
    EXPECT_EQ(PointDraws(), 40);
    float risen = 0;
    for (int j = 26; j < 51; ++j) risen = std::max(risen, Sprite(1, j).y);
    EXPECT_GT(risen, 10.0f);
    // The fallback of 0 differs from both expected values, so a state that was never set fails
    // here too.
    EXPECT_EQ(t.device().RenderStateOr(RenderState::Lighting, 0), 1u);
    EXPECT_EQ(t.device().RenderStateOr(RenderState::DestBlend, 0), static_cast<uint32_t>(Blend::InvSrcAlpha));
}

TEST_F(EffectsTest, AllFiveSlotsBurnAndASixthFireIsRefused) {
    for (int f = 0; f < 6; ++f) CreateFire(g, 100.0f * f, 0, 0);
    EXPECT_EQ(g.fires.fireCount, 5);
    t.device().keepLog = true;
    DrawFires(g);
    EXPECT_EQ(PointDraws(), 5);
    // Sprite 1 is odd and so sits on the centre: 400 shows that the refused fire at x = 500 did
    // not overwrite the last slot.
    EXPECT_EQ(Sprite(4, 1).x, 400.0f);
}

TEST_F(EffectsTest, WithEffectsOffTheFiresStillButTheLightsFlicker) {
    CreateFire(g, 0, 0, 0);
    g.settings.effectsDisabled = true;
    g.engine.lights[0].diffuse.r = 0.9f;
    t.device().keepLog = true;
    std::array<float, 51> before{};
    for (int j = 0; j < 51; ++j) before[j] = Sprite(0, j).y;
    bool changed = false;
    for (int i = 0; i < 10; ++i) {
        ASSERT_FALSE(Frame());
        // The comparison is with the starting value, and one frame in ten that differs from it is
        // enough.
        changed |= g.engine.lights[0].diffuse.r != 0.9f;
    }
    EXPECT_TRUE(changed);
    for (int j = 0; j < 51; ++j) EXPECT_EQ(Sprite(0, j).y, before[j]);
    EXPECT_EQ(PointDraws(), 0);
}

TEST_F(EffectsTest, FlickerWalksTheChosenComponentAndResetsItOutsideZeroToEight) {
    g.engine.lights[2].diffuse.g = 7.9f;
    g.engine.lights[3].diffuse.g = 7.9f;
    FlickerLights(g, 1, 2);   // the first call has no sign yet
    EXPECT_EQ(g.engine.lights[2].diffuse.g, 7.9f);
    FlickerLights(g, 1, 2);   // down
    EXPECT_LE(g.engine.lights[2].diffuse.g, 7.9f);
    // Starts just under 8, so that a step up of little more than 0.0001 crosses the limit and
    // brings the reset to 1.
    g.engine.lights[2].diffuse.g = 7.9999f;
    bool reset = false;
    for (int i = 0; i < 40 && !reset; ++i) {
        FlickerLights(g, 1, 2);
        reset = g.engine.lights[2].diffuse.g == 1.0f;
        // A walk that drifts below 7 is put back next to the limit; otherwise it could wander off
        // and use up the forty calls without crossing 8.
        if (!reset && g.engine.lights[2].diffuse.g < 7.0f) g.engine.lights[2].diffuse.g = 7.9999f;
    }
    EXPECT_TRUE(reset);
    EXPECT_EQ(g.engine.lights[3].diffuse.g, 7.9f);   // only the light asked for
    EXPECT_EQ(g.engine.lights[2].diffuse.r, 0.0f);   // and only its green
}

}   // namespace
