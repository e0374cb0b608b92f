#include <gtest/gtest.h>
#include <algorithm>
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "support/test_game.h"

namespace {
struct FrameLoopTest : ::testing::Test {
    TestGame t;
    // Refers into t, so t has to stay declared above it: members are initialised in the order of
    // their declaration.
    Game& g = t.g();
    void SetUp() override {
        StartUp(g);
        EngineInit(g, 1024, 768);
        t.device().keepLog = false;
    }
    // Runs one frame; true when the game ended in it.
    bool Frame() {
        // Only ProgramEnded counts as an end; a different exception leaves Frame and fails the
        // test.
        try {
            RunFrame(g);
            return false;
        } catch (const ProgramEnded&) { return true; }
    }
};
}   // namespace

TEST_F(FrameLoopTest, StartsWithThePlayerAtTheOriginFacingMinusZ) {
    EXPECT_EQ(g.player.playerX, 0.0f);
    EXPECT_EQ(g.player.playerY, 200.0f);
    EXPECT_EQ(g.player.playerZ, 0.0f);
    EXPECT_EQ(g.player.yaw, -90.0f);
    EXPECT_EQ(g.player.playerHealth, 100);
    EXPECT_EQ(g.weapons.primaryAmmo[1], 50);
    EXPECT_EQ(g.settings.viewDistance, 50);
    EXPECT_EQ(g.frame.launcherPath, t.folder.path() + "/Morvane");
}

TEST_F(FrameLoopTest, PacesToTwentyMillisecondsWithoutCatchingUp) {
    t.clock.Set(1000);
    g.frame.lastFrameTime = 1000;
    int64_t spins = t.clock.spins;
    Frame();
    EXPECT_EQ(t.clock.spins - spins, 20);   // waited the whole 20 ms
    EXPECT_EQ(g.frame.lastFrameTime, 1020);
    // The clock now stands at 1020 + 35 = 1055, past the 1040 at which the next frame was due.
    // That frame takes 1055 as its new base, so lost time is dropped and not made up by shorter
    // waits.
    t.clock.Advance(35);   // a slow frame
    spins = t.clock.spins;
    Frame();
    EXPECT_EQ(t.clock.spins - spins, 0);   // the next one starts at once
    EXPECT_EQ(g.frame.lastFrameTime, 1055);
}

TEST_F(FrameLoopTest, FramesThisSecondResetsAfterOneSecond) {
    // At 20 ms a frame, 49 frames end at 980 ms and the 50th reaches 1000, where the count returns
    // to 0 instead of showing 50.
    for (int i = 0; i < 49; ++i) Frame();
    EXPECT_EQ(g.frame.framesThisSecond, 49);
    Frame();   // the clock reaches 1000 ms
    EXPECT_EQ(g.frame.framesThisSecond, 0);
    Frame();
    EXPECT_EQ(g.frame.framesThisSecond, 1);
}

TEST_F(FrameLoopTest, Timer1FiresOnceAfterHalfASecond) {
    TestGame fresh;
    StartUp(fresh.g());
    fresh.clock.Set(499);
    EXPECT_FALSE(PollTimer1(fresh.g()));
    fresh.clock.Set(500);
    EXPECT_TRUE(PollTimer1(fresh.g()));
    fresh.clock.Set(5000);
    EXPECT_FALSE(PollTimer1(fresh.g()));
}

TEST_F(FrameLoopTest, DeathSinksTheViewThenEndsWithTheLauncherOnce) {
    g.player.playerHealth = 0;
    float y = g.player.playerY;
    // The expected height is lowered step by step, as the game does it, so both gather the same
    // float rounding on the way from 200 to about 165.7.
    for (int i = 1; i <= 49; ++i) {
        ASSERT_FALSE(Frame());
        y -= 0.7f;
    }
    EXPECT_FLOAT_EQ(g.player.playerY, y);
    EXPECT_NEAR(g.player.playerY, 200.0f - 49 * 0.7f, 1e-3);
    Frame();   // the 50th dead frame moves nothing
    EXPECT_FLOAT_EQ(g.player.playerY, y);
    Frame();
    EXPECT_FLOAT_EQ(g.player.playerY, y - 0.3f);
    // With the 51 dead frames already run, this brings the total to 200, the last one the game
    // must outlive.
    for (int i = 52; i <= 200; ++i) ASSERT_FALSE(Frame()) << i;
    EXPECT_EQ(t.system.programsStarted, 0);
    int32_t before = t.clock.NowMs();
    EXPECT_TRUE(Frame());   // the 201st
    EXPECT_GE(t.clock.NowMs() - before, 750 + 3600);
    EXPECT_EQ(t.system.programsStarted, 1);
    EXPECT_EQ(t.system.startedProgram, t.folder.path() + "/Morvane");
    EXPECT_TRUE(g.frame.ended);
    EXPECT_TRUE(g.frame.launcherStarted);
    EXPECT_TRUE(t.system.cursorVisible);
}

TEST_F(FrameLoopTest, EscapeEndsAtOnceWithoutPauseOrLauncher) {
    Frame();
    t.input.Keys()[1] = 0x80;
    int32_t before = t.clock.NowMs();
    EXPECT_TRUE(Frame());
    // Leaves room for one ordinary frame wait only, far below the 4350 ms that an ending by death
    // takes.
    EXPECT_LE(t.clock.NowMs() - before, 20);
    EXPECT_TRUE(g.frame.ended);
    EXPECT_EQ(t.system.programsStarted, 0);
    EXPECT_EQ(g.engine.device, nullptr);   // released
}

TEST_F(FrameLoopTest, ClosingTheWindowEndsLikeEscape) {
    t.system.closeRequested = true;
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(g.frame.ended);
    EXPECT_EQ(t.system.programsStarted, 0);
}

TEST_F(FrameLoopTest, AMissingLauncherIsReportedAndTheGameStillEnds) {
    t.system.failStart = true;
    g.player.playerHealth = 0;
    // Skips the long fall: the next frame is the 201st dead one, which tries to start the
    // launcher.
    g.frame.deathFrames = 200;
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(g.frame.ended);
    EXPECT_FALSE(g.frame.launcherStarted);
    EXPECT_NE(t.system.lastMessage.find("launcher"), std::string::npos);
}

TEST_F(FrameLoopTest, DrawsInTheFixedOrderAndPresentsOncePerFrame) {
    t.device().keepLog = true;
    // Drops the calls logged during SetUp, so the first Clear found below belongs to this frame.
    t.device().ClearLog();
    Frame();
    const auto& log = t.device().log;
    auto clear = std::find(log.begin(), log.end(), "Clear 7 0x0 1.000000 0");
    ASSERT_NE(clear, log.end());
    EXPECT_EQ(*(clear + 1), "BeginScene");
    EXPECT_EQ(log[log.size() - 3], "SetRenderState 137 1");
    EXPECT_EQ(log[log.size() - 2], "EndScene");
    EXPECT_EQ(log.back(), "Present");
    EXPECT_EQ(t.device().presents, 1);
}
