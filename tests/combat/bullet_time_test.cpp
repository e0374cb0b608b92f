// Bullet time: its start, the dive in each direction, and the slow-downs.
#include <filesystem>
#include "combat/combat_fixture.h"
#include "game/audio/audio.h"

namespace {

// Puts the armed player in a closed room 8000 units square, wide enough for a whole dive. One
// frame runs before each test, so the presses and counts in the tests start from a game that has
// already stepped.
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
    // Holds a mouse button down for exactly one frame. The state stays set until it is cleared
    // here, so without the last line later frames would see the button still held.
    void Press(uint8_t button) {
        t.input.Buttons()[button] = 0x80;
        ASSERT_FALSE(Frame());
        t.input.Buttons()[button] = 0;
    }
    // Starts bullet time with the wheel button and begins a dive with `key`, held for
    // one frame as a player would tap it.
    void StartDive(uint8_t key) {
        // Bullet time has to be running before the movement key goes down, because that key is
        // what picks the direction of the dive.
        Press(2);
        ASSERT_TRUE(g.bulletTime.bulletTimeActive);
        Hold(key);
        ASSERT_FALSE(Frame());
        Release(key);
    }
    // Frame counts for the three parts of a dive. They can overlap by a frame, so their sum is not
    // the length of the dive. The peak is the greatest height above the start.
    struct Phases { int rise = 0, fall = 0, slide = 0; float peak = 0; };
    // Steps the game until bullet time ends and sorts each frame by how the dive counters changed
    // across it. The cap of 2000 frames turns a dive that never ends into failed counts instead of
    // a hang. Call it right after StartDive, while diveFrame is still 0, or the rise comes out
    // short of 101.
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
            // Past 100 the counter stands still while the player falls, so a change in it marks a
            // frame of sliding.
            if (frameBefore > 100 && g.bulletTime.diveFrame != frameBefore) ++ph.slide;
            ph.peak = std::max(ph.peak, g.player.playerY - startY);
        }
        return ph;
    }
};

// A movement key as a DirectInput key code (203 left, 205 right, 200 up, 208 down), the yaw the
// player faces, and the unit direction in which the dive should go. Yaw 0 looks along +x and yaw
// 90 along +z.
struct Direction { uint8_t key; float yaw; float dx, dz; };
const Direction kDirections[] = {
    {203, 90, -1, 0},    // strafe left while looking along +z goes to -x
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

TEST_F(BulletTimeTest, WaitsForAMovementKeyAndIgnoresTheKeyboardDuringTheDive) {
    Press(2);
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(Frame());
    EXPECT_EQ(g.bulletTime.diveFrame, 0);
    Hold(203);
    ASSERT_FALSE(Frame());
    Release(203);
    // Both keys stay down for all twenty frames, so a single frame that reads the keyboard during
    // the dive would change the weapon or end the game.
    Hold(4);    // the key 3 would select the Thompson
    Hold(1);    // and Escape would end the game
    for (int i = 0; i < 20; ++i) ASSERT_FALSE(Frame());
    EXPECT_EQ(g.weapons.primaryWeapon, 1);
    EXPECT_EQ(g.player.moveKey, 203);
    EXPECT_TRUE(g.bulletTime.bulletTimeActive);
}

TEST_F(BulletTimeTest, MouseLookTurnsTheViewButNotTheDive) {
    Face(0);
    StartDive(200);
    const float z0 = g.player.playerZ;
    t.input.SetPendingMotion(-270, 0, 0);   // a quarter turn
    for (int i = 0; i < 50; ++i) ASSERT_FALSE(Frame());
    // The view has turned from +x to +z, while the dive keeps to the x axis and leaves z within 1
    // of where it was.
    EXPECT_NEAR(g.player.lookDeltaZ, 1.0, 0.01);
    EXPECT_NEAR(g.player.playerZ, z0, 1.0);
}

// Health reaches zero in the middle of the dive, yet the death counter must stay at 0 until bullet
// time is over. The first frame after that counts 1.
TEST_F(BulletTimeTest, DeathWaitsForTheEndOfTheDive) {
    StartDive(200);
    g.player.playerHealth = 0;
    for (int i = 0; i < 50; ++i) ASSERT_FALSE(Frame());
    EXPECT_EQ(g.frame.deathFrames, 0);
    RunDive();
    ASSERT_FALSE(Frame());
    EXPECT_EQ(g.frame.deathFrames, 1);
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
        if (f == 1) {
            // Two frames after the trigger the bullet has made one move of 20, a quarter of the 80
            // it covers per update at normal speed.
            EXPECT_NEAR(g.bullets.bulletPos[0].z, 20.0f * g.bullets.bulletDirZ[0], 1e-4);
        }
    }
    // The start delay of 51, plus 33 frames of slow motion.
    ASSERT_GE(shots.size(), 2u);
    // 51 + 9 + 33 = 93 frames between shots, against 60 outside bullet time.
    EXPECT_EQ(shots[1] - shots[0], 51 + 9 + kBulletTimeSlowdown);
    // Adds up the plays of each buffer whose path names the shotgun, on every device, so it
    // doesn't matter which buffer a shot used.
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
    // The slow-down is a separate counter that lengthens the fire cycle, so it is cleared along
    // with the flag. The trigger is still held, and 100 frames are more than one normal cycle of
    // 60, so another shot must fall within the loop.
    g.bulletTime.bulletTimeSlowdown = 0;
    for (int f = 0; f < 100; ++f) ASSERT_FALSE(Frame());
    EXPECT_GT(shotSounds(), 0);
}

}  // namespace
