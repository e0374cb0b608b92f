/*
 * Checks how the player meets walls, floors and torches by calling MoveAgainstWalls, FollowFloor
 * and AimAtTorch directly, without running whole frames. A test builds a small Geometry, loads it
 * into the fixture's world, sets the player's state by hand, makes one call and compares the
 * fields it may have changed. The player starts at x = z = 0 with the eye at 200, so an expected
 * position is also the expected movement. Tables of cases hold the distances and heights on either
 * side of each limit.
 */
#include <cctype>
#include "world_fixture.h"

namespace {
// A vertical wall through `c` facing along `normal`, 1000 wide and 600 high.
void SlantedWall(Geometry& geo, float cx, float cz, float nx, float nz) {
    // The normal turned a quarter turn and scaled to half the width. It must have length 1 for the
    // wall to be 1000 wide: the normal (1, 0) gives an offset of 500 along z, so the wall runs
    // from cz - 500 to cz + 500.
    float ax = -nz * 500, az = nx * 500;
    geo.Quad({cx - ax, 0, cz - az}, {cx + ax, 0, cz + az}, {cx + ax, 600, cz + az}, {cx - ax, 600, cz - az});
}

// The two parts differ slightly because the angle is taken as 45 * 3.14 / 180 = 0.785 radians, a
// little short of a true eighth of a turn. Exact 0.7071 values would fail the 1e-6 check in the
// test below.
constexpr float kL[2] = {0.70738828f, -0.70682526f};   // lookDelta at yaw -45
constexpr float kS[2] = {0.70738828f, 0.70682526f};    // the left side at yaw -45
// Says which parts of the push reach the position: X and Z keep one component of the view
// direction, Both keeps the two, and Side uses the strafe direction instead.
enum class Push { None, X, Z, Both, Side };

struct WallCase {
    const char* name;
    uint8_t moveKey, lastMoveKey;
    bool walk;
    void (*build)(Geometry&);
    Push push;
    // The sign follows the direction of travel. Forward into a wall has k = 12 and moves the eye
    // by -12 * 0.7074 = -8.49 in x, while backing into one has k = -12 and moves it by +8.49.
    float k;      // the push: k·L (or k·S for Side) taken off the position
    bool noise;   // noiseBonus becomes 10
};

const WallCase kWallCases[] = {
    {"forward x-wall slides", 200, 200, false, [](Geometry& w) { w.WallX(40, -1000, 1000, 0, 600); }, Push::X, 12,
     true},
    {"forward z-wall slides", 200, 200, false, [](Geometry& w) { w.WallZ(-40, -1000, 1000, 0, 600); }, Push::Z, 12,
     true},
    {"forward walking pushes 4 silently", 200, 200, true, [](Geometry& w) { w.WallX(40, -1000, 1000, 0, 600); },
     Push::X, 4, false},
    {"forward slanted face pushes both", 200, 200, false,
     [](Geometry& w) { SlantedWall(w, 40 * kL[0], 40 * kL[1], kL[0], kL[1]); }, Push::Both, 12, true},
    {"forward axis wall in a corridor narrower than 30 pushes both", 200, 200, false,
     [](Geometry& w) {
         // On its own this wall would give a push along z only, as in the second case. The two
         // slanted faces, 15 to the left and 15 to the right, turn it into a push along both axes.
         w.WallZ(-40, -1000, 1000, 0, 600);
         SlantedWall(w, 15 * kS[0], 15 * kS[1], kS[0], kS[1]);
         SlantedWall(w, -15 * kS[0], -15 * kS[1], kS[0], kS[1]);
     },
     Push::Both, 12, true},
    {"forward wall 70 away is left alone", 200, 200, false, [](Geometry& w) { w.WallX(70, -1000, 1000, 0, 600); },
     Push::None, 0, false},
    {"back x-wall behind within 100", 208, 208, false, [](Geometry& w) { w.WallX(-60, -1000, 1000, 0, 600); },
     Push::X, -12, true},
    {"back wall 110 away is left alone", 208, 208, false, [](Geometry& w) { w.WallX(-90, -1000, 1000, 0, 600); },
     Push::None, 0, false},
    {"strafe left into a wall", 203, 203, false,
     [](Geometry& w) { SlantedWall(w, 40 * kS[0], 40 * kS[1], kS[0], kS[1]); }, Push::Side, 8, true},
    {"strafe left walking", 203, 203, true,
     [](Geometry& w) { SlantedWall(w, 40 * kS[0], 40 * kS[1], kS[0], kS[1]); }, Push::Side, 4, false},
    {"strafe right into a wall", 205, 205, false,
     [](Geometry& w) { SlantedWall(w, -40 * kS[0], -40 * kS[1], kS[0], kS[1]); }, Push::Side, -8, true},
    {"standing at an x-wall closer than 40", 0, 200, false, [](Geometry& w) { w.WallX(20, -1000, 1000, 0, 600); },
     Push::X, 12, false},
    {"standing at a z-wall closer than 40", 0, 200, false, [](Geometry& w) { w.WallZ(-20, -1000, 1000, 0, 600); },
     Push::Z, 12, false},
    {"standing after backing up", 0, 208, false, [](Geometry& w) { w.WallX(20, -1000, 1000, 0, 600); }, Push::None,
     0, false},
    {"standing at a slanted face", 0, 200, false,
     [](Geometry& w) { SlantedWall(w, 20 * kL[0], 20 * kL[1], kL[0], kL[1]); }, Push::None, 0, false},
    {"standing in a passage narrower than 40 each side", 0, 200, false,
     [](Geometry& w) {
         // The same wall pushes by 12 in the plain standing case. Here the faces 30 away on both
         // sides must suppress that push.
         w.WallX(20, -1000, 1000, 0, 600);
         SlantedWall(w, 30 * kS[0], 30 * kS[1], kS[0], kS[1]);
         SlantedWall(w, -30 * kS[0], -30 * kS[1], kS[0], kS[1]);
     },
     Push::None, 0, false},
};

class WallPush : public WorldTest, public ::testing::WithParamInterface<WallCase> {};

// The expected position is worked out from the directions the game itself holds, so the test
// checks which components are pushed and how far, apart from how the directions are computed.
TEST_P(WallPush, PushesBackOnlyWhatTheCaseSays) {
    const WallCase& c = GetParam();
    Geometry level;
    c.build(level);
    Load(level);
    Face(-45);
    // Slanted walls were placed with kL and kS, so a different view direction would make their
    // distances wrong; the test stops here rather than report a misleading push.
    ASSERT_NEAR(g.player.lookDeltaX, kL[0], 1e-6);
    g.player.moveKey = c.moveKey;
    g.player.lastMoveKey = c.lastMoveKey;
    g.player.walkMode = c.walk;
    // A start value other than 10 lets the last check tell a silent push, which leaves 3, from a
    // noisy one.
    g.enemies.noiseBonus = 3;
    MoveAgainstWalls(g);
    const float lx = g.player.lookDeltaX, lz = g.player.lookDeltaZ;
    const float sx = g.world.strafeDirX, sz = g.world.strafeDirZ;
    float ex = 0, ez = 0;
    switch (c.push) {
        case Push::None: break;
        case Push::X: ex = -c.k * lx; break;
        case Push::Z: ez = -c.k * lz; break;
        case Push::Both:
            ex = -c.k * lx;
            ez = -c.k * lz;
            break;
        case Push::Side:
            ex = -c.k * sx;
            ez = -c.k * sz;
            break;
    }
    EXPECT_NEAR(g.player.playerX, ex, 1e-4);
    EXPECT_NEAR(g.player.playerZ, ez, 1e-4);
    // A silent push counts as blocked too; only the cases without any push leave the flag clear.
    EXPECT_EQ(g.world.blocked, c.push != Push::None);
    EXPECT_EQ(g.enemies.noiseBonus, c.noise ? 10 : 3);
}

// Test names may hold only letters, digits and underscores, so the other characters are replaced:
// "forward x-wall slides" becomes forward_x_wall_slides. Two case names must not become equal this
// way.
INSTANTIATE_TEST_SUITE_P(Cases, WallPush, ::testing::ValuesIn(kWallCases), [](const auto& param) {
    std::string n;
    for (const char* p = param.param.name; *p; ++p) n += std::isalnum(*p) ? *p : '_';
    return n;
});

TEST_F(WorldTest, CollisionOffLeavesTheEyeInTheWall) {
    Geometry level;
    // Well within the reach of the forward check, which pushes back from a wall at x = 40, so only
    // the switch can explain an unmoved eye.
    level.WallX(20, -1000, 1000, 0, 600);
    Load(level);
    Face(-45);
    g.world.collisionEnabled = false;
    g.player.moveKey = 200;
    MoveAgainstWalls(g);
    EXPECT_EQ(g.player.playerX, 0.0f);
    EXPECT_FALSE(g.world.blocked);
}

// The wall stands where the first wall case has one, but is 119 high instead of 600, so its height
// alone decides the result.
TEST_F(WorldTest, ObstaclesBelowKneeHeightDoNotBlock) {
    Geometry level;
    level.WallX(40, -1000, 1000, 0, 119);   // the knee rays pass 120 above the floor
    Load(level);
    Face(-45);
    g.player.moveKey = 200;
    MoveAgainstWalls(g);
    EXPECT_FALSE(g.world.blocked);
}

// The step is the height of the new floor, with the old one at 0. The fall height is its size
// without the sign, so -240 gives 240. The eye height is checked only in the cases that do not
// fall.
struct FloorCase {
    float step;
    bool falls;
    float eyeAfter;
    int16_t fallHeight;
};
const FloorCase kFloorCases[] = {
    {230, false, 430, 230}, {240, false, 440, 240}, {-240, false, -40, 240},
    {-250, true, 200, 250}, {250, true, 200, 250},  {-701, true, 200, 701},
};

class FloorStep : public WorldTest, public ::testing::WithParamInterface<FloorCase> {};

TEST_P(FloorStep, TakesStepsUpTo240AtOnceAndFallsBeyond) {
    const FloorCase& c = GetParam();
    Geometry level;
    level.Floor(-1000, 1000, -1000, 1000, c.step);
    Load(level);
    // The floor ray starts at the eye and would miss a floor above it. For a step of 230 the eye
    // is put at 330, and following the floor must then set it to 430, which is 200 above the step.
    if (c.step > 0) g.player.playerY = c.step + 100;   // the eye already past the step's edge
    float eyeBefore = g.player.playerY;
    // The look target has to move together with the eye, or the view would tilt at each step; the
    // offset of 0.5 must survive the move.
    g.player.lookTargetY = eyeBefore + 0.5f;
    g.player.lookHeightOffset = 0.5f;
    FollowFloor(g);
    EXPECT_EQ(g.world.fallHeight, c.fallHeight);
    EXPECT_EQ(g.player.falling, c.falls);
    // The floor height is taken over at once even when a fall starts, while the eye stays where it
    // was during this call.
    EXPECT_FLOAT_EQ(g.world.floorY, c.step);
    if (c.falls) {
        EXPECT_EQ(g.player.playerY, eyeBefore);
    } else {
        EXPECT_FLOAT_EQ(g.player.playerY, c.eyeAfter);
        EXPECT_FLOAT_EQ(g.player.lookTargetY, c.eyeAfter + 0.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FloorStep, ::testing::ValuesIn(kFloorCases));

TEST_F(WorldTest, FloorRayThatFindsNothingLeavesEverything) {
    Geometry level;
    // The only floor lies far from the origin, so the ray straight down hits nothing. The odd
    // height of 17 set below would show any write to it.
    level.Floor(5000, 6000, 5000, 6000, 0);
    Load(level);
    g.world.floorY = 17;
    FollowFloor(g);
    EXPECT_EQ(g.world.floorY, 17.0f);
    EXPECT_FALSE(g.player.falling);
    EXPECT_EQ(g.player.playerY, 200.0f);
}

TEST_F(WorldTest, FloorIsNotFollowedInTheAir) {
    Geometry level;
    // A drop of 100 is within the 240 that is followed at once, so only the cleared onGround flag
    // keeps the eye and the floor height unchanged.
    level.Floor(-1000, 1000, -1000, 1000, -100);
    Load(level);
    g.player.onGround = false;
    FollowFloor(g);
    EXPECT_EQ(g.player.playerY, 200.0f);
    EXPECT_EQ(g.world.floorY, 0.0f);
}

struct TorchCase {
    float distance;
    bool second;
    bool looking;
    uint8_t torch;
};
// The reach ends just below 200: 199 finds the torch and 200 does not.
const TorchCase kTorchCases[] = {
    {150, false, true, 0},
    {210, false, false, 0},
    {199, true, true, 1},
    {200, true, false, 0},
};

class TorchAim : public WorldTest, public ::testing::WithParamInterface<TorchCase> {};

TEST_P(TorchAim, FindsTheTorchUnderTheViewWithinReach) {
    const TorchCase& c = GetParam();
    Geometry level;
    level.Floor(-1000, 1000, -1000, 1000, 0);
    Load(level, TorchTargets(c.distance));
    Face(-90);
    g.player.lookTargetY = 200;
    if (c.second) g.player.playerX = 3050;
    // No case expects torch 7, so finding it afterwards proves that a miss leaves the last index
    // alone and clears only the looking flag.
    g.world.aimedTorch = 7;
    AimAtTorch(g);
    EXPECT_EQ(g.world.lookingAtTorch, c.looking);
    EXPECT_EQ(g.world.aimedTorch, c.looking ? c.torch : 7);
}

INSTANTIATE_TEST_SUITE_P(Cases, TorchAim, ::testing::ValuesIn(kTorchCases));

TEST_F(WorldTest, OtherTorchFacesKeepTheLastAim) {
    Geometry level;
    level.Floor(-1000, 1000, -1000, 1000, 0);
    // Moves the real targets out of reach, so the extra triangle 100 ahead is the face that the
    // view hits.
    Geometry torches = TorchTargets(5000);
    torches.Triangle({-50, 150, -100}, {50, 150, -100}, {0, 260, -100});   // face 18
    Load(level, torches);
    Face(-90);
    g.player.lookTargetY = 200;
    // Both fields start as if torch 1 had been found before. A hit on a face that belongs to no
    // torch must keep them, unlike a miss, which clears the looking flag.
    g.world.lookingAtTorch = true;
    g.world.aimedTorch = 1;
    AimAtTorch(g);
    EXPECT_TRUE(g.world.lookingAtTorch);
    EXPECT_EQ(g.world.aimedTorch, 1);
}
}   // namespace
