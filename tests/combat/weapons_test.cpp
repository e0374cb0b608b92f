// The held weapon and the player's body that follows the view.
#include <cmath>
#include "combat/combat_fixture.h"

namespace {
constexpr double kRad = 0.017444444444444446;

struct WeaponsTest : CombatTest {
    void SetUp() override {
        CombatTest::SetUp();
        RoomWithObjects(true);
    }
};

TEST_F(WeaponsTest, TheBodyTurnsWithTheMouseAndStands200BelowTheEye) {
    g.player.playerX = 100;
    g.player.playerZ = -50;
    // -270 counts turn the view left by 90 (3.14/180) degrees; the body turns with it.
    t.input.SetPendingMotion(-270, 0, 0);
    ASSERT_FALSE(Frame());
    const double c = std::cos(90 * kRad), s = std::sin(90 * kRad);
    const float eyeY = g.player.playerY;
    MeshVertex a = Vertex(g.world.meMesh, 0), b = Vertex(g.world.meMesh, 1), top = Vertex(g.world.meMesh, 2);
    EXPECT_NEAR(a.x, 100 + c * 10, 1e-3);
    EXPECT_NEAR(a.z, -50 + s * 10, 1e-3);
    EXPECT_NEAR(b.x, 100 - s * 10, 1e-3);
    EXPECT_NEAR(b.z, -50 + c * 10, 1e-3);
    EXPECT_NEAR(top.y, eyeY - 200 + 50, 1e-3);
    EXPECT_NEAR(a.y, eyeY - 200, 1e-3);

    // Without motion the body keeps its heading and follows the eye.
    MeshVertex turned = Vertex(g.world.meMeshCopy, 0);
    g.player.playerX = 400;
    ASSERT_FALSE(Frame());
    EXPECT_FLOAT_EQ(Vertex(g.world.meMeshCopy, 0).x, turned.x);
    EXPECT_FLOAT_EQ(Vertex(g.world.meMeshCopy, 0).z, turned.z);
    EXPECT_NEAR(Vertex(g.world.meMesh, 0).x, g.player.playerX + turned.x, 1e-3);
}

TEST_F(WeaponsTest, TheWeaponIsHeldAtTheEyeAndTurnsWithTheView) {
    g.player.playerX = 300;
    g.player.playerZ = 700;
    ASSERT_FALSE(Frame());
    // Looking along -z from the start, so the model's axes are the world's; only the
    // idle bob's pitch and the sway (both well under a unit) move it off.
    MeshVertex v = Vertex(g.weapons.weaponRestMesh[1], 0);
    EXPECT_NEAR(v.x, 300 + 5, 0.2);
    EXPECT_NEAR(v.y, g.player.playerY - 5, 0.2);
    EXPECT_NEAR(v.z, 700 - 20, 0.2);
    MeshVertex r = Vertex(g.weapons.weaponRecoilMesh[1], 0);
    EXPECT_NEAR(r.z, 700 - 16, 0.2);

    // A quarter turn to the left (yaw and weaponYaw both grow by 90).
    t.input.SetPendingMotion(-270, 0, 0);
    ASSERT_FALSE(Frame());
    EXPECT_FLOAT_EQ(g.weapons.weaponYaw, 90.0f);
    v = Vertex(g.weapons.weaponRestMesh[1], 0);
    const double c = std::cos(90 * kRad), s = std::sin(90 * kRad);
    EXPECT_NEAR(v.x, 300 + c * 5 + s * 20, 0.2);
    EXPECT_NEAR(v.z, 700 - c * 20 + s * 5, 0.2);
}

TEST_F(WeaponsTest, TheIdleSwayReturnsAfter199FramesOneStepPastItsStart) {
    for (int i = 0; i < 99; ++i) ASSERT_FALSE(Frame());
    // Looking along -z the side vector is +x: 99 steps of 1/1000 out.
    EXPECT_NEAR(g.weapons.idleSwayX, -0.099, 1e-5);
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(Frame());
    EXPECT_EQ(g.weapons.swayTick, 0);
    EXPECT_NEAR(g.weapons.idleSwayX, 0.001, 1e-5);
    EXPECT_NEAR(g.weapons.idleSwayZ, 0.0, 1e-5);
}

TEST_F(WeaponsTest, WalkingForwardSwaysThreeTimesFasterAndDropsTheIdleSway) {
    for (int i = 0; i < 10; ++i) ASSERT_FALSE(Frame());
    Hold(200);
    ASSERT_FALSE(Frame());
    EXPECT_EQ(g.weapons.idleSwayX, 0.0f);
    EXPECT_EQ(g.weapons.swayTick, 13);
    EXPECT_NEAR(g.weapons.walkSwayX, -1 / 200.0, 1e-4);
}

struct Selection {
    int16_t difficulty;
    uint8_t kind;
    int16_t fireDelay;
    uint8_t damage;
};
const Selection kSelections[] = {
    {30, 1, 50, 51}, {15, 1, 50, 35}, {0, 1, 50, 25}, {30, 2, 0, 24},
    {15, 2, 0, 18},  {0, 2, 0, 12},   {7, 1, 50, 50}, {7, 2, 0, 50},   // other difficulties keep the damage
};
struct SelectionTest : WeaponsTest, ::testing::WithParamInterface<Selection> {};

TEST_P(SelectionTest, SetsDelayDamageAndNameAndStopsTheOverlay) {
    const Selection& c = GetParam();
    g.weapons.difficulty = c.difficulty;
    g.fireCycle.muzzleEffectActive = true;
    SelectWeapon(g, c.kind);
    EXPECT_EQ(g.weapons.primaryWeapon, c.kind);
    EXPECT_EQ(g.weapons.fireDelay, c.fireDelay);
    EXPECT_EQ(g.weapons.bulletDamage, c.damage);
    EXPECT_EQ(g.weapons.weaponName, c.kind == 1 ? "FUCILE" : "THOMPSON");
    EXPECT_FALSE(g.fireCycle.muzzleEffectActive);
    EXPECT_EQ(g.weapons.restVertices.size(), 4u);
}
INSTANTIATE_TEST_SUITE_P(Difficulties, SelectionTest, ::testing::ValuesIn(kSelections));

// Without the library that poses it the weapon stays out of sight and the game goes
// on; the missing library is named on stderr once, not every frame.
TEST_F(WeaponsTest, AMissingPoseLibraryIsNamedOnceAndTheGameGoesOn) {
    const std::string folder = t.folder.path() + "/kernels";
    std::filesystem::create_directory(folder);
    for (const auto& entry : std::filesystem::directory_iterator(DistFolder()))
        if (entry.path().extension() == ".so" && entry.path().filename() != "libOrient.so")
            std::filesystem::create_symlink(entry.path(), folder + "/" + entry.path().filename().string());
    g.kernels = std::make_shared<KernelLibraries>(folder);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(Frame());
    const std::string said = testing::internal::GetCapturedStderr();
    const size_t first = said.find("libOrient.so");
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("RotA"), said.rfind("RotA")) << said;
}

}   // namespace
