// Bullet time: its start, the dive in each direction, and the slow-downs.
#include <filesystem>
#include "combat/combat_fixture.h"
#include <cstring>
#include "game/audio/audio.h"
#include "platform/gfx/maths.h"

namespace {

struct BulletTimeTest : CombatTest {
    void SetUp() override {
        CombatTest::SetUp();
        Geometry level;
        level.Room(-4000, 4000, -4000, 4000);
        Load(level);
        LoadObjects();
        LoadWeapons();
        UseBuiltKernels();
        ASSERT_FALSE(Frame());
    }
    void Press(uint8_t button) {
        t.input.Buttons()[button] = 0x80;
        ASSERT_FALSE(Frame());
        t.input.Buttons()[button] = 0;
    }
    // Starts bullet time with the wheel button while `key` is held, which sets off the
    // dive that way in the next frame.
    void StartDive(uint8_t key) {
        Hold(key);
        Press(2);
        Release(key);
        ASSERT_TRUE(g.bulletTime.bulletTimeActive);
    }
    // Where a point of the world lies in the view the device was last given.
    Vector3 InView(float x, float y, float z) const {
        return TransformCoord(MakeVector(x, y, z), g.engine.viewMatrix);
    }
    struct Phases {
        int rise = 0, fall = 0, slide = 0;
        float peak = 0;
    };
    Phases RunDive() {
        Phases ph;
        const float startY = g.player.playerY;
        for (int f = 0; f < 2000 && g.bulletTime.bulletTimeActive; ++f) {
            const uint8_t frameBefore = g.bulletTime.diveFrame;
            const int16_t fallBefore = g.bulletTime.diveFallFrame;
            EXPECT_FALSE(Frame());
            // The last rising frame already falls; the frame that lands already slides.
            if (frameBefore <= 100) ++ph.rise;
            if (g.bulletTime.diveFallFrame != fallBefore) ++ph.fall;
            if (frameBefore > 100 && g.bulletTime.diveFrame != frameBefore) ++ph.slide;
            ph.peak = std::max(ph.peak, g.player.playerY - startY);
        }
        return ph;
    }
};

struct Direction {
    uint8_t key;
    float yaw;
    float dx, dz;
};
const Direction kDirections[] = {
    {203, 90, -1, 0},   // strafe left while looking along +z goes to -x
    {205, 90, 1, 0},
    {200, 0, 1, 0},
    {208, 0, -1, 0},
};
struct DiveTest : BulletTimeTest, ::testing::WithParamInterface<Direction> {};

TEST_P(DiveTest, RisesFor101FramesFallsAndSlidesAbout50ThenEnds) {
    const Direction& c = GetParam();
    Face(c.yaw);
    const float x0 = g.player.playerX, z0 = g.player.playerZ;
    StartDive(c.key);
    const Phases ph = RunDive();
    // diveFrame is 0 when RunDive starts, so the values 0 to 100 give 101 rising frames.
    EXPECT_EQ(ph.rise, 101);
    EXPECT_NEAR(ph.peak, 40, 0.5);
    EXPECT_GT(ph.fall, 200);
    EXPECT_NEAR(ph.slide, 50, 2);
    EXPECT_EQ(g.bulletTime.bulletTimeSlowdown, 0);
    EXPECT_NEAR(g.player.playerY, 20, 1e-3);   // the slide skims the floor
    // Projects the movement onto the expected direction. For key 203, ending 320 lower in x gives
    // (-320) * (-1) = 320. The two checks after the next one then demand that the rest of the
    // movement, off that axis, stays within 15.
    const float moved = (g.player.playerX - x0) * c.dx + (g.player.playerZ - z0) * c.dz;
    EXPECT_GT(moved, 300) << c.key;
    EXPECT_NEAR(g.player.playerX - x0, moved * c.dx, 15) << c.key;
    EXPECT_NEAR(g.player.playerZ - z0, moved * c.dz, 15) << c.key;
}
INSTANTIATE_TEST_SUITE_P(Keys, DiveTest, ::testing::ValuesIn(kDirections));

// The first dive leaves both counters well above zero. If the second did not reset them, diveFrame
// would already be past 100 and no rising frame would be counted.
TEST_F(BulletTimeTest, ASecondDiveRisesLikeTheFirst) {
    StartDive(200);
    RunDive();
    StartDive(208);
    EXPECT_EQ(g.bulletTime.diveFrame, 0);
    EXPECT_EQ(g.bulletTime.diveFallFrame, 0);
    const Phases ph = RunDive();
    EXPECT_EQ(ph.rise, 101);
    EXPECT_GT(ph.fall, 200);
}

// The button sets off the dive at once: the way of the movement key held, forward with
// none, so the game never waits in slow motion with the view held still.
struct SetOffTest : BulletTimeTest, ::testing::WithParamInterface<std::pair<int, uint8_t>> {};

TEST_P(SetOffTest, TheButtonDivesAtOnceTheWayOfTheKeyHeldOrForwardAndIgnoresTheKeyboard) {
    const int key = GetParam().first;
    if (key >= 0) Hold(uint8_t(key));
    Press(2);
    if (key >= 0) Release(uint8_t(key));
    ASSERT_FALSE(Frame());
    EXPECT_EQ(g.bulletTime.diveFrame, 1);
    Hold(4);   // the key 3 would select the Thompson
    Hold(1);   // and Escape would end the game
    for (int i = 0; i < 20; ++i) ASSERT_FALSE(Frame());
    EXPECT_EQ(g.weapons.primaryWeapon, 1);
    EXPECT_EQ(g.player.moveKey, GetParam().second);
    EXPECT_TRUE(g.bulletTime.bulletTimeActive);
}
INSTANTIATE_TEST_SUITE_P(Keys, SetOffTest,
                         ::testing::Values(std::make_pair(-1, uint8_t(200)), std::make_pair(203, uint8_t(203)),
                                           std::make_pair(208, uint8_t(208))));

// A press with no key held and a quick turn after it: the view turns with the mouse and
// the weapon stays in sight.
TEST_F(BulletTimeTest, TheViewFollowsTheMouseAfterThePressAndTheWeaponStaysInSight) {
    Press(2);
    for (int f = 0; f < 30; ++f) {
        if (f == 8 || f == 9) t.input.SetPendingMotion(90, 0, 0);
        ASSERT_FALSE(Frame());
    }
    EXPECT_NEAR(g.player.yaw, -90 - 60, 1e-3);
    const PlayerState& p = g.player;
    const Vector3 ahead = InView(p.playerX + 100 * p.lookDeltaX, p.playerY, p.playerZ + 100 * p.lookDeltaZ);
    EXPECT_NEAR(ahead.x, 0, 1.0) << "the view looks where the player does";
    EXPECT_GT(ahead.z, 99.0);
    const MeshVertex w = g.weapons.weaponRestMesh[1].mesh->vertices.at(0);
    const Vector3 held = InView(w.x, w.y, w.z);
    EXPECT_GT(held.z, 0) << "the weapon is ahead of the eye";
    EXPECT_LT(std::fabs(held.x), held.z) << "and within the view";
}
TEST_F(BulletTimeTest, MouseLookTurnsTheViewButNotTheDive) {
    Face(0);
    StartDive(200);
    const float z0 = g.player.playerZ;
    t.input.SetPendingMotion(-270, 0, 0);   // a quarter turn
    for (int i = 0; i < 50; ++i) ASSERT_FALSE(Frame());
    EXPECT_NEAR(g.player.lookDeltaZ, 1.0, 0.01);
    EXPECT_NEAR(g.player.playerZ, z0, 1.0);
}

// Killed as the dive sets off, the player dives on; then the death sequence sinks the
// view frame by frame, from the slide's height down to the floor and no further.
TEST_F(BulletTimeTest, DeathWaitsForTheEndOfTheDiveAndThenSinksTheViewToTheFloor) {
    Press(2);
    g.player.playerHealth = 0;
    for (int i = 0; i < 50; ++i) ASSERT_FALSE(Frame());
    EXPECT_EQ(g.frame.deathFrames, 0);
    RunDive();
    Matrix last = g.engine.viewMatrix;
    for (int i = 0; i < 100; ++i) {
        ASSERT_FALSE(Frame());
        EXPECT_GE(g.player.playerY, 20 - 1e-3) << "above the floor, death frame " << i + 1;
        if (i < 20) {
            EXPECT_NE(std::memcmp(&last, &g.engine.viewMatrix, sizeof last), 0)
                << "the view moves, death frame " << i + 1;
        }
        last = g.engine.viewMatrix;
    }
    EXPECT_EQ(g.frame.deathFrames, 100);
}

// The slide ends 20 above the floor; standing still, the eye rises back to standing
// height at a jump's pace, and a step taken meanwhile stands up at once.
TEST_F(BulletTimeTest, AfterADiveTheEyeRisesBackToStandingHeight) {
    StartDive(200);
    RunDive();
    ASSERT_NEAR(g.player.playerY, 20, 1e-3);
    for (int i = 0; i < 10; ++i) ASSERT_FALSE(Frame());
    EXPECT_NEAR(g.player.playerY, 20 + 10 * kStandUpStep, 1e-3);
    EXPECT_NEAR(InView(g.player.playerX, 0, g.player.playerZ).y, -(20 + 10 * kStandUpStep), 0.5) << "the view too";
    for (int i = 0; i < 30; ++i) ASSERT_FALSE(Frame());
    EXPECT_NEAR(g.player.playerY, 200, 1e-3);
    EXPECT_FALSE(g.bulletTime.standingUp);

    StartDive(208);
    RunDive();
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(Frame());
    Hold(200);
    ASSERT_FALSE(Frame());
    EXPECT_NEAR(g.player.playerY, 200, 1e-3);
}

TEST_F(BulletTimeTest, ShotsAreSlowerAndSilentAndBulletsFlyAQuarterAsFar) {
    namespace fs = std::filesystem;
    fs::copy(fs::path(DistFolder()) / "Sounds", fs::path(t.folder.path()) / "Sounds", fs::copy_options::recursive);
    InitSound(g, "");
    Press(2);
    g.player.moveKey = 0;
    t.input.Buttons()[0] = 0x80;
    std::vector<int> shots;
    for (int f = 0; f < 200; ++f) {
        const int16_t before = g.weapons.primaryAmmo[1];
        ASSERT_FALSE(Frame());
        if (g.weapons.primaryAmmo[1] != before) shots.push_back(f);
        if (f == 1) { EXPECT_NEAR(g.bullets.bulletPos[0].z, 20.0f * g.bullets.bulletDirZ[0], 1e-4); }
    }
    // The start delay of 51, plus 33 frames of slow motion.
    ASSERT_GE(shots.size(), 2u);
    EXPECT_EQ(shots[1] - shots[0], 51 + 9 + kBulletTimeSlowdown);
    auto shotSounds = [&] {
        int plays = 0;
        for (const auto& device : t.sound.devices)
            for (const auto& b : device->buffers)
                if (b->path.find("Shotgun") != std::string::npos) plays += b->plays;
        return plays;
    };
    EXPECT_EQ(shotSounds(), 0);
    // Out of bullet time the next shot is heard.
    g.bulletTime.bulletTimeActive = false;
    g.bulletTime.bulletTimeSlowdown = 0;
    for (int f = 0; f < 100; ++f) ASSERT_FALSE(Frame());
    EXPECT_GT(shotSounds(), 0);
}

}   // namespace
