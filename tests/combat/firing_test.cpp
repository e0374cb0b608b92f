// The fire cycle, the recoil blend and the empty click.
#include <vector>
#include "combat/combat_fixture.h"

namespace {

struct FiringTest : CombatTest {
    void SetUp() override {
        CombatTest::SetUp();
        RoomWithObjects(true);
    }
    void Trigger(bool down) { t.input.Buttons()[0] = down ? 0x80 : 0; }
    // Frames (counted from 0) in which a round was used up.
    std::vector<int> ShotFrames(int frames) {
        std::vector<int> shots;
        for (int f = 0; f < frames; ++f) {
            const int16_t before = g.weapons.primaryAmmo[g.weapons.primaryWeapon];
            EXPECT_FALSE(Frame());
            if (g.weapons.primaryAmmo[g.weapons.primaryWeapon] != before) shots.push_back(f);
        }
        return shots;
    }
};

TEST_F(FiringTest, ShotsComeEveryFireDelayPlusNineFramesWhileTheButtonIsHeld) {
    Trigger(true);
    EXPECT_EQ(ShotFrames(121), (std::vector<int>{0, 60, 120}));   // the start delay of 51
    Trigger(false);
    ShotFrames(80);
    SelectWeapon(g, 1);
    Trigger(true);
    EXPECT_EQ(ShotFrames(119), (std::vector<int>{0, 59, 118}));
    Trigger(false);
    ShotFrames(80);
    SelectWeapon(g, 2);
    Trigger(true);
    EXPECT_EQ(ShotFrames(28), (std::vector<int>{0, 9, 18, 27}));
}

TEST_F(FiringTest, APressSeenByOneFrameFiresOnceAndRunsAFullCycle) {
    Trigger(true);
    UpdateWeapon(g);   // the weapon step of frame 0, before the alert level uses the noise
    Trigger(false);
    EXPECT_TRUE(g.fireCycle.fireCycleActive);
    EXPECT_TRUE(g.fireCycle.muzzleEffectActive);
    EXPECT_TRUE(g.fireCycle.tracerActive);
    EXPECT_TRUE(g.enemies.enemiesActive);
    EXPECT_TRUE(t.device().lightEnabled[7]);
    EXPECT_EQ(g.enemies.noiseBonus, 100);
    // A second press inside the cycle does nothing.
    for (int f = 1; f < 60; ++f) {
        Trigger(f == 30);
        const int16_t before = g.weapons.primaryAmmo[1];
        ASSERT_FALSE(Frame());
        EXPECT_EQ(g.weapons.primaryAmmo[1], before) << f;
        EXPECT_TRUE(g.fireCycle.fireCycleActive) << f;
    }
    Trigger(false);
    ASSERT_FALSE(Frame());   // frame 60 ends the cycle
    EXPECT_FALSE(g.fireCycle.fireCycleActive);
    EXPECT_EQ(g.fireCycle.fireCycleFrame, 0);
    EXPECT_EQ(g.weapons.primaryAmmo[1], 49);
}

TEST_F(FiringTest, TheRecoilBlendsInOverSevenFramesThenSnapsBack) {
    Trigger(true);
    ASSERT_FALSE(Frame());
    Trigger(false);
    const float restZ = g.weapons.weaponRestMesh[1].mesh->vertices[0].z;
    std::vector<float> progress, pull;
    for (int f = 0; f < 8; ++f) {
        ASSERT_FALSE(Frame());
        progress.push_back(g.fireCycle.recoilProgress);
        pull.push_back(g.weapons.weaponRestMesh[1].mesh->vertices[0].z - restZ);
    }
    const std::vector<float> want = {15, 30, 45, 60, 75, 90, 0, 0};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(progress[i], want[i], 1e-4) << i;
    EXPECT_TRUE(g.fireCycle.recoilDone);
    // The recoil pose sits 4 behind the rest pose (+z looking along -z).
    EXPECT_NEAR(pull[0], 0.6, 0.05);
    EXPECT_NEAR(pull[5], 3.6, 0.05);
    EXPECT_NEAR(pull[6], 4.0, 0.05);   // t = 1.05 holds the recoil pose
    EXPECT_NEAR(pull[7], 0.0, 0.05);   // then back at rest
}

TEST_F(FiringTest, TheLastRoundFiresWithoutRecoilAndThenTheWeaponOnlyClicks) {
    g.weapons.primaryAmmo[1] = 1;
    Trigger(true);
    ASSERT_FALSE(Frame());
    EXPECT_EQ(g.weapons.primaryAmmo[1], 0);
    EXPECT_FALSE(g.bullets.bulletPos[0].x == 0 && g.bullets.bulletPos[0].y == 0 && g.bullets.bulletPos[0].z == 0);
    Trigger(false);
    for (int f = 1; f < 60; ++f) {
        ASSERT_FALSE(Frame());
        EXPECT_EQ(g.fireCycle.recoilProgress, 0.0f) << f;
    }
    ClearBullet(g, 0);
    g.fireCycle.muzzleEffectActive = false;
    Trigger(true);
    UpdateWeapon(g);   // the cycle ends, the click follows at once
    EXPECT_EQ(g.weapons.primaryAmmo[1], 0);
    EXPECT_EQ(g.enemies.noiseBonus, 10);
    EXPECT_FALSE(g.fireCycle.muzzleEffectActive);
    EXPECT_EQ(g.bullets.bulletRingIndex, 1);
    EXPECT_FALSE(t.device().lightEnabled[7]);
}

}   // namespace
