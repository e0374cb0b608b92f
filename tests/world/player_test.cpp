/*
 * Plays the player's controls through the game's own frames: running, gliding, jumping, falling,
 * looking and using torches. A test loads a level, holds or releases keys, then steps frames and
 * measures what each one changed, since many rules are counts of frames. Frame returns true when
 * the game ends, so most steps assert false. A few tests call HandleKeyboard directly to see the
 * effect of a single read of the keys.
 */
#include "world_fixture.h"
#include "platform/gfx/maths.h"

namespace {
constexpr uint8_t kForward = 200, kBack = 208, kLeft = 203, kShift = 42, kJump = 157, kTorchKey = 25;

struct PlayerTest : WorldTest {
    void BigRoom() {
        Geometry level;
        level.Room(-3000, 3000, -8000, 3000);
        Load(level);
    }
    // No light counts towards the alert level, so it shows the noise alone.
    void DarkenTorches() {
        // An unlit torch adds nothing to the alert level, so all five are marked as out before
        // noise is measured.
        for (int j = 0; j <= 4; ++j) g.player.torchOut[j] = true;
    }
    // The part of a move that lies along the strafe direction, positive to the left. A drift
    // across it does not show here.
    float StepAlongS(float dx, float dz) const { return dx * g.world.strafeDirX + dz * g.world.strafeDirZ; }
};

// The expected step per frame is the common speed times the factor, with the sign giving its
// direction: at top speed, running forward covers 4 * 3 = 12 and running back -12.
struct SpeedCase {
    const char* name;
    std::vector<uint8_t> keys;
    float factor;
    bool sideways;
    float sign;
};
const SpeedCase kSpeedCases[] = {
    {"RunForward", {kForward}, 3, false, 1},
    {"WalkForward", {kForward, kShift}, 1, false, 1},
    {"RunBack", {kBack}, 3, false, -1},
    {"RunStrafeLeft", {kLeft}, 2, true, 1},
    {"WalkStrafeLeft", {kLeft, kShift}, 1, true, 1},
};

class Speed : public PlayerTest, public ::testing::WithParamInterface<SpeedCase> {};

// Each handled key adds 0.1 to a speed capped to 3.9 before the frame's own 0.1.
TEST_P(Speed, RisesByATenthPerFrameAndSettlesAtFour) {
    const SpeedCase& c = GetParam();
    BigRoom();
    ASSERT_FALSE(Frame());   // the mouse look sets the view direction
    for (uint8_t k : c.keys) Hold(k);
    for (int i = 1; i <= 40; ++i) {
        float x = g.player.playerX, z = g.player.playerZ;
        ASSERT_FALSE(Frame());
        // Strafing is measured along the side direction and walking along the view; each measure
        // would read about zero for the other kind of move.
        float step = c.sign * (c.sideways ? StepAlongS(g.player.playerX - x, g.player.playerZ - z)
                                          : Along(g.player.playerX - x, g.player.playerZ - z));
        // The first frame moves at 1.1, so running forward covers 3.3. The limit of 4 is reached
        // in frame 30, which leaves ten more frames to show that the speed stays there.
        float speed = std::min(1.0f + 0.1f * i, 4.0f);
        EXPECT_NEAR(step, speed * c.factor, 2e-3) << "frame " << i;
    }
    EXPECT_FLOAT_EQ(g.player.moveSpeed, 4.0f);
}

INSTANTIATE_TEST_SUITE_P(Keys, Speed, ::testing::ValuesIn(kSpeedCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PlayerTest, GlidesAfterReleaseAndReadsNoKeyWhenTheGlideEnds) {
    BigRoom();
    ASSERT_FALSE(Frame());
    // The second round starts higher because the first glide leaves coastSpeed at 3, as checked at
    // the end of the round.
    for (float start : {2.0f, 3.0f}) {   // the very first glide starts lower
        Hold(kForward);
        for (int i = 0; i < 40; ++i) ASSERT_FALSE(Frame());
        Release(kForward);
        std::vector<float> steps;
        for (int i = 0; i < 17; ++i) {
            // Tests that a key pressed in the last gliding frame is not lost but also does not act
            // yet: that frame still glides, and running begins in the one after.
            if (start == 3.0f && i == 15) Hold(kForward);   // pressed in the glide's last frame
            float x = g.player.playerX, z = g.player.playerZ;
            ASSERT_FALSE(Frame());
            steps.push_back(Along(g.player.playerX - x, g.player.playerZ - z));
        }
        SCOPED_TRACE(start);
        EXPECT_NEAR(steps[0], 0, 1e-3);   // the release frame only starts the count
        // The glide loses 0.1 a frame. In the second round it goes from 2.9 in the first moving
        // frame down to 1.5 in the fifteenth.
        for (int k = 1; k <= 15; ++k) EXPECT_NEAR(steps[k], start - 0.1f * k, 0.02f) << k;
        if (start == 2.0f) {
            EXPECT_NEAR(steps[16], 0, 0.01f);
        } else {
            // 3.3 is 1.1 * 3, the first step of a new run, so the speed built up before the glide
            // is gone.
            EXPECT_NEAR(steps[16], 3.3f, 0.02f);   // the held key counts from the next frame
        }
        EXPECT_FLOAT_EQ(g.player.coastSpeed, 3.0f);
        Release(kForward);
        // Lets the glide that follows this short press run out before the next round.
        for (int i = 0; i < 20; ++i) ASSERT_FALSE(Frame());
    }
}

TEST_F(PlayerTest, RunningDiagonallyIntoAnXWallSlidesAlongIt) {
    Geometry level;
    level.Room(-3000, 300, -8000, 3000);
    Load(level);
    Face(-45);
    ASSERT_FALSE(Frame());
    Hold(kForward);
    // In the open these 60 frames would carry the player about 417 along x, so the wall at 300 has
    // been reached and the speed is at its limit before measuring starts.
    for (int i = 0; i < 60; ++i) ASSERT_FALSE(Frame());
    float z0 = g.player.playerZ;
    for (int i = 0; i < 20; ++i) {
        ASSERT_FALSE(Frame());
        // The wall must hold the player back without throwing him far from it, so x has to stay
        // between 150 and 260 in every frame.
        EXPECT_GT(g.player.playerX, 150.0f);
        EXPECT_LT(g.player.playerX, 300.0f - 40.0f);
    }
    EXPECT_LT(g.player.playerZ - z0, -20 * 7.0f);   // about 12·0.707 per frame along z
}

TEST_F(PlayerTest, AStrafeThatHitsAWallSkipsTheForwardKey) {
    Geometry level;
    level.Room(-3000, 30, -8000, 3000);   // the left side (+x) is 30 away
    Load(level);
    ASSERT_FALSE(Frame());
    // Both keys are down in the same frame. The strafe is handled first, and once it is blocked
    // the forward key is not tried, so moveKey still names the strafe and z does not change.
    Hold(kLeft);
    Hold(kForward);
    float z = g.player.playerZ;
    ASSERT_FALSE(Frame());
    EXPECT_TRUE(g.world.blocked);
    EXPECT_EQ(g.player.moveKey, MoveCode::StrafeLeft);
    EXPECT_NEAR(g.player.playerZ, z, 0.01f);
}

// Walking, the floor ray starts at the eye, so only steps below it are found, and
// risers of 120 or more stop the knee rays first (the 230 step is a FollowFloor case).
TEST_F(PlayerTest, AStepUnderKneeHeightIsClimbedInOneFrame) {
    Geometry level;
    level.Floor(-1000, 1000, -100, 1000, 0);
    // The riser of 110 passes under the knee rays at 120, so it does not block and the floor ray
    // finds the higher floor behind it.
    level.WallZ(-100, -1000, 1000, 0, 110);
    level.Floor(-1000, 1000, -3000, -100, 110);
    Load(level);
    ASSERT_FALSE(Frame());
    Hold(kForward);
    std::vector<float> heights;
    // Twenty frames from a standing start cover about 123, enough to pass the edge 100 ahead.
    for (int i = 0; i < 20; ++i) {
        ASSERT_FALSE(Frame());
        heights.push_back(g.player.playerY);
        ASSERT_FALSE(g.player.falling);
    }
    // The first height that is not exactly 200 must already be the final 310, which shows that the
    // step is not climbed little by little.
    auto up = std::find_if(heights.begin(), heights.end(), [](float y) { return y != 200.0f; });
    ASSERT_NE(up, heights.end());
    EXPECT_FLOAT_EQ(*up, 310.0f);
}

struct DropCase {
    float height;
    int16_t health;
};
const DropCase kDrops[] = {{240, 100}, {250, 100}, {450, 90}, {500, 100}, {600, 70}, {701, 0}};

class Drop : public PlayerTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Drop, FallsOverAbout30FramesAndLandsWithTheDamageOfItsHeight) {
    const DropCase& c = GetParam();
    Geometry level;
    level.Room(-2000, 2000, -4000, 2000, -c.height, 2000 + c.height);
    // The player starts on this ledge, which ends at z = -200 with a sheer face down to the room's
    // floor.
    level.Floor(-2000, 2000, -200, 2000, 0);
    level.WallZ(-200, -2000, 2000, -c.height, 0);
    Load(level);
    DarkenTorches();
    ASSERT_FALSE(Frame());
    Hold(kForward);
    int guard = 0;
    while (!g.player.falling && g.player.playerY > 0 && guard++ < 100) ASSERT_FALSE(Frame());
    Release(kForward);
    // This height is still taken as a step: the eye goes straight from 200 to -40 and no landing
    // follows.
    if (c.height == 240) {
        EXPECT_FALSE(g.player.falling);
        EXPECT_FLOAT_EQ(g.player.playerY, -40.0f);
        return;
    }
    ASSERT_TRUE(g.player.falling);
    int frames = 1;   // the fall ran once in the frame that found the drop
    while (g.player.falling && frames < 100) {
        ASSERT_FALSE(Frame());
        ++frames;
    }
    // The length of a fall does not depend on its height: 250 and 701 both take 30 or 31 frames.
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 31);
    EXPECT_EQ(g.player.playerHealth, c.health);
    EXPECT_FLOAT_EQ(g.player.playerY, 200.0f - c.height);
    EXPECT_TRUE(g.player.onGround);
    // The alert level of the landing frame took up the noise (no torch is lit here).
    EXPECT_EQ(g.enemies.alertLevel, 25);
    // Only the drop of 701 gets past this point.
    if (c.health > 0) return;
    // Dead: the sinking view, then the launcher and the end on the 201st frame.
    for (int i = 1; i <= 200; ++i) ASSERT_FALSE(Frame()) << i;
    // The end comes on exactly this frame; the loop above fails if it comes sooner.
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(g.frame.launcherStarted);
}

INSTANTIATE_TEST_SUITE_P(Heights, Drop, ::testing::ValuesIn(kDrops),
                         [](const auto& p) { return std::to_string(static_cast<int>(p.param.height)); });

TEST_F(PlayerTest, AJumpLasts41FramesPeaks120UpAndEndsAtTheTakeOffHeight) {
    BigRoom();
    DarkenTorches();
    ASSERT_FALSE(Frame());
    Hold(kJump);
    int frames = 0;
    float peak = 0;
    do {
        ASSERT_FALSE(Frame());
        // Released after the first frame, so a second jump cannot start on landing and lengthen
        // the count.
        Release(kJump);
        peak = std::max(peak, g.player.playerY);
        // Counts the frame of the take-off as well as the landing one.
        ++frames;
    } while (g.player.jumping && frames < 100);
    EXPECT_EQ(frames, 41);
    EXPECT_FLOAT_EQ(peak, 320.0f);
    EXPECT_FLOAT_EQ(g.player.playerY, 200.0f);
    EXPECT_TRUE(g.player.onGround);
    EXPECT_EQ(g.enemies.alertLevel, 25);   // the landing noise, taken up by the alert level
}

TEST_F(PlayerTest, NoJumpStartsWhileFallingOrJumping) {
    Hold(kJump);
    g.player.falling = true;
    HandleKeyboard(g);
    EXPECT_FALSE(g.player.jumping);
    g.player.falling = false;
    g.player.jumping = true;
    // A jump that started again would reset this count, so an unchanged 7 shows that the key was
    // ignored.
    g.player.jumpFrames = 7;
    HandleKeyboard(g);
    EXPECT_EQ(g.player.jumpFrames, 7);
}

TEST_F(PlayerTest, MouseTurnsByAThirdAndLookingIsClamped) {
    BigRoom();
    // The vertical motion is far beyond what the view can follow, so each round ends at a limit:
    // 0.9 above the eye for motion up and 0.7 below it for motion down. The limits differ in size.
    for (auto [dy, offset] : {std::pair{-100000, 0.9f}, std::pair{100000, -0.7f}}) {
        t.input.SetPendingMotion(30, dy, 0);
        float yaw = g.player.yaw;
        ASSERT_FALSE(Frame());
        // Thirty counts to the right turn the view by 30 / 3 = 10 degrees, and yaw falls when
        // turning right.
        EXPECT_FLOAT_EQ(g.player.yaw, yaw - 10.0f);
        EXPECT_NEAR(g.player.lookTargetY - g.player.playerY, offset, 5e-4);   // the idle bob adds < 1/2500
        EXPECT_FLOAT_EQ(g.player.lookHeightOffset, g.player.lookTargetY - g.player.playerY);
    }
}

// Starts each test with the first torch in view and within reach. The device log is cleared only
// after the opening frames, so the light switches counted later come from the key alone.
struct TorchTest : PlayerTest {
    void SetUp() override {
        PlayerTest::SetUp();
        Geometry level;
        level.Room(-3000, 3000, -8000, 3000);
        Load(level, TorchTargets(150));
        for (int i = 0; i < 3; ++i) ASSERT_FALSE(Frame());
        ASSERT_TRUE(g.world.lookingAtTorch);
        t.device().ClearLog();
        t.device().keepLog = true;
    }
    int LightSwitches(const char* entry) {
        return static_cast<int>(std::count(t.device().log.begin(), t.device().log.end(), entry));
    }
};

TEST_F(TorchTest, HoldingTheKeyPutsTheTorchOutOnce) {
    Hold(kTorchKey);
    // Far longer than the cooldown, so a key that fired again while held would light the torch and
    // switch the light a second time.
    for (int i = 0; i < 120; ++i) ASSERT_FALSE(Frame());
    EXPECT_TRUE(g.player.torchOut[0]);
    EXPECT_EQ(g.fires.fireHidden[0], -1);
    EXPECT_EQ(LightSwitches("LightEnable 0 0"), 1);
    EXPECT_EQ(g.player.useKeyCooldown, 2);
}

// Each pair gives the frames between the first press and the second, and whether the second one
// lights the torch.
class TorchCooldown : public TorchTest, public ::testing::WithParamInterface<std::pair<int, bool>> {};

// The count restarts while the key is down and wraps to ready 49 frames after.
TEST_P(TorchCooldown, RelightsOnlyOnceTheCooldownRanOut) {
    auto [gap, relit] = GetParam();
    Hold(kTorchKey);
    ASSERT_FALSE(Frame());
    ASSERT_TRUE(g.player.torchOut[0]);
    Release(kTorchKey);
    // The loop runs one frame fewer than the gap, because the second press takes the last one. A
    // gap of 50 leaves 49 frames with the key up and relights; a gap of 49 leaves 48 and does not.
    for (int i = 1; i < gap; ++i) ASSERT_FALSE(Frame());
    Hold(kTorchKey);
    ASSERT_FALSE(Frame());
    EXPECT_EQ(g.player.torchOut[0], !relit);
    EXPECT_EQ(g.fires.fireHidden[0], relit ? 0 : -1);
    // The device must agree with the game's state: a press that came too early sends no light
    // call.
    EXPECT_EQ(LightSwitches("LightEnable 0 1"), relit ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Gaps, TorchCooldown,
                         ::testing::Values(std::pair{2, false}, std::pair{49, false}, std::pair{50, true},
                                           std::pair{80, true}));

TEST_F(TorchTest, TheKeyDoesNothingWhenNoTorchIsInView) {
    Face(90);
    ASSERT_FALSE(Frame());
    ASSERT_FALSE(g.world.lookingAtTorch);
    Hold(kTorchKey);
    ASSERT_FALSE(Frame());
    EXPECT_FALSE(g.player.torchOut[0]);
    // The press starts the cooldown even when there is no torch to act on.
    EXPECT_EQ(g.player.useKeyCooldown, 2);
}

struct DebugCase {
    uint8_t key;
    bool enabled;
    bool collision;
    int16_t health;
    float eyeDrop;
};
// Key 32 turns collision off and fills the health, and key 34 lowers the eye by 4. With the option
// off, neither may change anything.
const DebugCase kDebugCases[] = {
    {32, false, true, 40, 0},
    {32, true, false, 100, 0},
    {34, false, true, 40, 0},
    {34, true, true, 40, 4},
};

class DebugKey : public PlayerTest, public ::testing::WithParamInterface<DebugCase> {};

TEST_P(DebugKey, WorksOnlyWhenAskedFor) {
    const DebugCase& c = GetParam();
    g.options.debugKeys = c.enabled;
    // Below full, so that a refill to 100 can be seen.
    g.player.playerHealth = 40;
    Hold(c.key);
    HandleKeyboard(g);
    EXPECT_EQ(g.world.collisionEnabled, c.collision);
    // Turning collision off also takes the player off the ground, which stops the floor from being
    // followed.
    EXPECT_EQ(g.player.onGround, c.collision);
    EXPECT_EQ(g.player.playerHealth, c.health);
    EXPECT_FLOAT_EQ(g.player.playerY, 200.0f - c.eyeDrop);
}

INSTANTIATE_TEST_SUITE_P(Keys, DebugKey, ::testing::ValuesIn(kDebugCases));

TEST_F(PlayerTest, DebugAmbientAndRestoreKeys) {
    g.options.debugKeys = true;
    // Both start switched off, so finding them on afterwards proves that the keys restored them.
    g.world.collisionEnabled = false;
    g.player.onGround = false;
    Hold(30);
    Hold(31);
    HandleKeyboard(g);
    EXPECT_TRUE(g.world.collisionEnabled);
    EXPECT_TRUE(g.player.onGround);
    EXPECT_TRUE(g.enemies.enemiesActive);
    EXPECT_EQ(t.device().renderStates[139], PackColor(0.0f, 0.7f, 0.0f, 1.0f));
}

TEST_F(PlayerTest, WeaponKeysSelectTheShotgunOrTheThompsonWhichWinsTogether) {
    Hold(3);
    HandleKeyboard(g);
    EXPECT_EQ(g.weapons.primaryWeapon, 1);
    EXPECT_EQ(g.weapons.fireDelay, 50);
    EXPECT_EQ(g.weapons.bulletDamage, 51);
    EXPECT_EQ(g.weapons.weaponName, "FUCILE");
    // Set by hand so that the weapon change has a running muzzle effect to stop.
    g.fireCycle.muzzleEffectActive = true;
    g.weapons.difficulty = 15;
    // Key 3 is still held, so this read sees both weapon keys and the Thompson must win.
    Hold(4);
    HandleKeyboard(g);
    EXPECT_EQ(g.weapons.primaryWeapon, 2);
    EXPECT_EQ(g.weapons.fireDelay, 0);
    EXPECT_EQ(g.weapons.bulletDamage, 18);
    EXPECT_EQ(g.weapons.weaponName, "THOMPSON");
    EXPECT_FALSE(g.fireCycle.muzzleEffectActive);
}

TEST_F(PlayerTest, EscapeEndsTheGameWithoutTheLauncher) {
    BigRoom();
    ASSERT_FALSE(Frame());
    Hold(1);
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(g.frame.ended);
    // Unlike a death, which starts the launcher after its last frame, this way out must start no
    // program.
    EXPECT_EQ(t.system.programsStarted, 0);
}

TEST_F(PlayerTest, TheKeyboardIsNotReadInTheFirstFramesOfAFireCycle) {
    g.fireCycle.fireCycleActive = true;
    // Frame 5 of the cycle is the last one in which the keys are not read. In frame 6 the held
    // Escape is seen, and HandleKeyboard ends the game by throwing.
    g.fireCycle.fireCycleFrame = 5;
    Hold(1);   // Escape, but this frame uses the previous read
    HandleKeyboard(g);
    g.fireCycle.fireCycleFrame = 6;
    EXPECT_THROW(HandleKeyboard(g), ProgramEnded);
}
}   // namespace
