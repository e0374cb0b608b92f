// The generated cave temple, when the build made it: walking it, its torches and
// its ledge, through the same frames the game runs.
#include <filesystem>
#include "world_fixture.h"

namespace {
namespace fs = std::filesystem;

// Runs on a private copy of the built content, made in the test's own folder before the level is
// loaded from there. When the content was not built, the skip in SetUp keeps the test body from
// running at all.
struct DemoLevel : WorldTest {
    void SetUp() override {
        WorldTest::SetUp();
        fs::path dist = DistFolder();
        if (dist.empty() || !fs::exists(dist / "Meshes/Tempio/Caverne.x"))
            GTEST_SKIP() << "the demo content is not built";
        fs::path to = t.folder.path();
        for (const char* sub : {"Meshes/Tempio", "Textures/Caverne"}) {
            fs::create_directories(to / sub);
            fs::copy(dist / sub, to / sub, fs::copy_options::recursive);
        }
        CaricaLivelloDemo(g);
    }
    // Steers straight at (x, z) with the forward key; true when it got within 40.
    bool WalkTo(float x, float z, int maxFrames = 600) {
        // The key stays down on return, so successive legs join into one walk without slowing.
        Hold(200);
        for (int i = 0; i < maxFrames; ++i) {
            float dx = x - g.player.playerX, dz = z - g.player.playerZ;
            if (dx * dx + dz * dz < 40 * 40) return true;
            // Undoes the game's own conversion of 3.14 / 180 radians per degree. A target straight
            // along -z gives about -90.05 rather than -90, which turns the view exactly towards
            // it.
            g.player.yaw = static_cast<float>(std::atan2(dz, dx) / 0.017444444444444446);
            // A frame that returns true has ended the game, so the walk counts as failed.
            if (Frame()) return false;
            if (g.player.falling) fell = true;
        }
        return false;
    }
    void StandAt(float x, float z, float yawDegrees) {
        g.player.playerX = x;
        g.player.playerZ = z;
        g.player.yaw = yawDegrees;
    }
    // Stays set once a fall was seen, so one check after the last leg covers the whole route.
    bool fell = false;
};

TEST_F(DemoLevel, WalksFromTheStartThroughTheDoorwayIntoTheTempleHall) {
    ASSERT_TRUE(WalkTo(400, -400));
    ASSERT_TRUE(WalkTo(400, -1300));
    ASSERT_TRUE(WalkTo(-460, -1300));   // the hall's doorway
    ASSERT_TRUE(WalkTo(-1300, -1300));
    EXPECT_FALSE(fell);
    EXPECT_NEAR(g.world.floorY, 0.0f, 0.05f);
    EXPECT_EQ(g.player.playerHealth, 100);
}

TEST_F(DemoLevel, BothTorchesGoOutAndRelight) {
    struct Torch {
        float x, z, yaw;
        uint8_t index;
    };
    // The first angle is a true 45 degrees put into the game's slightly larger count, about 45.02.
    const Torch torches[] = {{284, 84, 45.0f * 3.14159265f / 3.14f, 0}, {435, -1015, 0, 1}};
    for (const Torch& torch : torches) {
        StandAt(torch.x, torch.z, torch.yaw);
        for (int i = 0; i < 3; ++i) ASSERT_FALSE(Frame());
        ASSERT_TRUE(g.world.lookingAtTorch) << int(torch.index);
        EXPECT_EQ(g.world.aimedTorch, torch.index);
        // The first press puts the torch out and the second lights it again.
        for (bool out : {true, false}) {
            Hold(25);
            ASSERT_FALSE(Frame());
            Release(25);
            EXPECT_EQ(g.player.torchOut[torch.index], out);
            EXPECT_EQ(g.fires.fireHidden[torch.index], out ? -1 : 0);
            // Waits out the key's cooldown; a press that came too early would be ignored.
            for (int i = 0; i < 60; ++i) ASSERT_FALSE(Frame());
        }
    }
}

TEST_F(DemoLevel, TheLedgeDropCostsTenHealth) {
    StandAt(-200, 70, 180);
    Hold(200);
    // One count limits both loops: up to 400 frames to reach the ledge, and 600 for the walk and
    // the fall together.
    int frames = 0;
    while (!g.player.falling && frames++ < 400) ASSERT_FALSE(Frame());
    ASSERT_TRUE(g.player.falling);
    Release(200);
    EXPECT_GT(g.world.fallHeight, 400);
    EXPECT_LT(g.world.fallHeight, 500);
    while (g.player.falling && frames++ < 600) ASSERT_FALSE(Frame());
    EXPECT_EQ(g.player.playerHealth, 90);
    EXPECT_NEAR(g.world.floorY, -450.0f, 1.0f);
}
}   // namespace
