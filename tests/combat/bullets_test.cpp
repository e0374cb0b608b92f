// Bullets against the level and the enemies, hits, and the tracer.
#include "combat/combat_fixture.h"
#include "game/world/mesh_record.h"

namespace {

// Every bullet here flies along -z from the origin at eye height, one unit per
// direction length.
struct BulletsTest : CombatTest {
    // lookTargetY equals playerY, so shots fly level, and the look vector of length 1 gives the 80
    // units per update that the expected positions count on.
    void SetUp() override {
        CombatTest::SetUp();
        g.player.playerX = 0;
        g.player.playerY = 200;
        g.player.playerZ = 0;
        g.player.lookDeltaX = 0;
        g.player.lookDeltaZ = -1;
        g.player.lookTargetY = 200;
    }
    // A wall across the bullets' path at z = -distance.
    static Geometry WallAhead(float distance) {
        Geometry w;
        w.WallZ(-distance, -1000, 1000, -1000, 1000);
        return w;
    }
    // Instance `index` of `kind`, alive, with a flat body across the path.
    void PlaceEnemy(uint8_t kind, int index, float distance, int16_t health) {
        const std::string file = "Meshes/Test/" + std::to_string(kind) + "_" + std::to_string(index) + ".x";
        t.folder.Write(file, WallAhead(distance).XText());
        EnemyTable& table = g.enemies.kinds[kind];
        LoadMeshRecord(g, table.instanceMesh[index], t.folder.path() + "/" + file, false, false);
        table.instances[index].health = health;
        table.instances[index].removed = false;
        table.enemyCount = std::max<uint8_t>(table.enemyCount, static_cast<uint8_t>(index + 1));
    }
    // Takes an all-zero position as a free slot. A bullet flying in these tests can't be mistaken
    // for one, since it keeps y = 200 even at x = z = 0.
    bool Empty(int slot) const {
        const Vector3& p = g.bullets.bulletPos[slot];
        return p.x == 0 && p.y == 0 && p.z == 0;
    }
};

// The wall at 90 is under the 100 limit, so the first update clears the slot. The Bones at 5000 is
// out of reach but has to be there: with no live enemy, walls don't stop bullets.
TEST_F(BulletsTest, AWallWithin100EndsTheBulletBeforeItMoves) {
    Load(WallAhead(90));
    PlaceEnemy(EnemyKind::Bones, 0, 5000, 100);
    SpawnBullet(g);
    UpdateBullets(g);
    EXPECT_TRUE(Empty(0));
    EXPECT_NEAR(g.bullets.bulletLevelDistance, 90, 1e-3);
}

// The first update finds the wall too far off and moves the bullet 80, to z = -80. That leaves 70,
// under 100, so the second update ends it.
TEST_F(BulletsTest, AWallAt150LetsTheBulletMoveOnceThenEndsIt) {
    Load(WallAhead(150));
    PlaceEnemy(EnemyKind::Bones, 0, 5000, 100);
    SpawnBullet(g);
    UpdateBullets(g);
    EXPECT_FLOAT_EQ(g.bullets.bulletPos[0].z, -80);
    UpdateBullets(g);
    EXPECT_TRUE(Empty(0));
}

TEST_F(BulletsTest, WithNoLiveEnemyBulletsFlyThroughWallsUntilTheirSlotIsReused) {
    Load(WallAhead(90));
    PlaceEnemy(EnemyKind::Uriel, 0, 5000, 100);
    // With the one placed enemy removed, the wall at 90 no longer counts, and five updates carry
    // the bullet 5 * 80 = 400.
    g.enemies.kinds[EnemyKind::Uriel].instances[0].removed = true;
    SpawnBullet(g);
    for (int i = 0; i < 5; ++i) UpdateBullets(g);
    EXPECT_FLOAT_EQ(g.bullets.bulletPos[0].z, -400);
    // Four more shots: the fifth overwrites slot 0 at the eye.
    for (int i = 0; i < 4; ++i) SpawnBullet(g);
    EXPECT_FLOAT_EQ(g.bullets.bulletPos[0].z, 0);
    // Five shots over four slots fill 0, 1, 2, 3 and 0 again, which leaves 1 as the next slot.
    EXPECT_EQ(g.bullets.bulletRingIndex, 1);
}

TEST_F(BulletsTest, TheLevelIsTestedBeforeAnEnemyInFrontOfIt) {
    Load(WallAhead(90));
    PlaceEnemy(EnemyKind::Uriel, 0, 50, 100);
    SpawnBullet(g);
    UpdateBullets(g);
    EXPECT_TRUE(Empty(0));
    EXPECT_EQ(g.enemies.kinds[EnemyKind::Uriel].instances[0].health, 100);
}

// The first kind hit uses up the bullet, so only one enemy pays: Uriel at 90 drops from 100 to 50,
// and the Head at 40 is left untouched.
TEST_F(BulletsTest, UrielIsTestedBeforeHeadEvenWhenTheHeadIsNearer) {
    Load(WallAhead(3000));
    PlaceEnemy(EnemyKind::Head, 0, 40, 60);
    PlaceEnemy(EnemyKind::Uriel, 0, 90, 100);
    SpawnBullet(g);
    UpdateBullets(g);
    EXPECT_TRUE(Empty(0));
    EXPECT_EQ(g.enemies.kinds[EnemyKind::Uriel].instances[0].health, 50);
    EXPECT_EQ(g.enemies.kinds[EnemyKind::Head].instances[0].health, 60);
    EXPECT_TRUE(g.enemies.hitFlag[EnemyKind::Uriel][0]);
    EXPECT_FALSE(g.enemies.hitFlag[EnemyKind::Head][0]);
}

// One hit and its outcome. flinch also fixes the expected dying flag, which must be its opposite:
// the enemy either flinches or dies.
struct Hit {
    uint8_t damage;
    bool bulletTime;
    int slot;
    int16_t health;
    int16_t after;
    bool flinch;
};
// In the third case 24 doubles to 48, so 60 falls to 12. In the last, slot 5 takes off 8 instead
// of 50, so 60 falls to 52.
const Hit kHits[] = {
    {50, false, 0, 60, 10, true},   // a Head needs two hits
    {50, false, 3, 50, 0, false},   // 0 is dead
    {24, true, 1, 60, 12, true},    // bullet time doubles
    {50, false, 5, 60, 52, true},   // slots 4 on carry the secondary damage
};
struct HitTest : BulletsTest, ::testing::WithParamInterface<Hit> {};

TEST_P(HitTest, TakesTheDamageAndFlinchesOrDies) {
    const Hit& c = GetParam();
    Load(WallAhead(3000));
    PlaceEnemy(EnemyKind::Head, 2, 60, c.health);
    g.weapons.bulletDamage = c.damage;
    g.weapons.secondaryBulletDamage = 8;
    g.bulletTime.bulletTimeActive = c.bulletTime;
    // The bullet is written straight into its slot, because SpawnBullet picks the slot by the ring
    // index and the cases need particular ones. Equal look and eye heights keep it level.
    g.bullets.bulletPos[c.slot] = {0, 200, 0};
    g.bullets.bulletDirZ[c.slot] = -1;
    g.bullets.bulletLookY[c.slot] = g.bullets.bulletEyeY[c.slot] = 200;
    UpdateBullets(g);
    EXPECT_EQ(g.enemies.kinds[EnemyKind::Head].instances[2].health, c.after);
    EXPECT_EQ(g.enemies.hitFlag[EnemyKind::Head][2], c.flinch);
    EXPECT_EQ(g.enemies.kinds[EnemyKind::Head].instances[2].dying, !c.flinch);
    EXPECT_TRUE(Empty(c.slot));
}
INSTANTIATE_TEST_SUITE_P(Cases, HitTest, ::testing::ValuesIn(kHits));

TEST_F(BulletsTest, TheTracerStartsBesideTheEyeAndFliesTheLineOfTheShot) {
    Load(WallAhead(3000));
    LoadObjects();
    g.player.yaw = -90;
    // Looking 0.5 above the eye makes the tracer climb: one move adds 0.5 * 80 = 40 to y while z
    // changes by -80.
    g.player.lookTargetY = 200.5f;
    LaunchTracer(g);
    const MeshVertex v = g.world.bulletMesh.mesh->vertices[0];
    // The template's corner at its origin: 2 behind the eye, 0.8 to the right, 0.5 down.
    EXPECT_NEAR(v.x, -0.8 * std::cos(0.0), 1e-3);
    EXPECT_NEAR(v.y, 199.5, 1e-4);
    EXPECT_NEAR(v.z, 2.0, 1e-3);
    MoveTracer(g);
    const MeshVertex m = g.world.bulletMesh.mesh->vertices[0];
    EXPECT_NEAR(m.z - v.z, -80, 1e-3);
    EXPECT_NEAR(m.y - v.y, 40, 1e-3);
    // Beyond the limit it stays put.
    for (MeshVertex& b : g.world.bulletVertices) b.x = 2e7f;
    const MeshVertex before = g.world.bulletVertices[0];
    MoveTracer(g);
    EXPECT_EQ(g.world.bulletVertices[0].z, before.z);
}

}   // namespace
