// The trigger zones: which way the zone ray looks, the wave, and zone 1.
#include "enemies/enemy_fixture.h"

namespace {
// Zone quads 100 wide and 400 high facing the player: zone 0 as faces 4 and 5 with
// its centre at `zone0`, zone 1 as faces 16 and 17 at `zone1`, tiny filler far away.
Geometry Zones(Vector3 zone0, Vector3 zone1) {
    // Tests depend on the order in which triangles are added. Each filler is one face and each
    // quad two, so four fillers take faces 0 to 3, the first quad 4 and 5, ten more fillers 6 to
    // 15, and the second quad 16 and 17. Adding or moving a filler shifts the zones off their face
    // numbers.
    Geometry t;
    auto filler = [&](float fx) { t.Triangle({fx, -9000, 5000}, {fx + 1, -9000, 5000}, {fx, -8999, 5000}); };
    auto quad = [&](Vector3 c) {
        // Across the line from the origin to the centre.
        const float len = std::hypot(c.x, c.z);
        // (-z, x) is the centre's direction turned a quarter, scaled to half the width. For a
        // centre of (0, 0, -50) the length is 50, so ax is 50 and az is 0, and the quad runs from
        // x = -50 to 50 at z = -50. A centre with x and z both 0 would divide by zero.
        const float ax = -c.z / len * 50, az = c.x / len * 50;
        t.Quad({c.x - ax, 0, c.z - az}, {c.x + ax, 0, c.z + az}, {c.x + ax, 400, c.z + az},
               {c.x - ax, 400, c.z - az});
    };
    for (int i = 0; i < 4; ++i) filler(10000.0f + i * 10);
    quad(zone0);
    for (int i = 0; i < 10; ++i) filler(20000.0f + i * 10);
    quad(zone1);
    return t;
}

// A player at the origin of an empty room, looking along -z with the eye at 200, halfway up the
// 400-high zone quads. Tests place zones around that point, so a zone's coordinates are also its
// offset from the player.
struct Triggers : EnemyTest {
    void SetUp() override {
        EnemyTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // arena would be loaded with no kernel libraries set.
        if (IsSkipped()) return;
        Arena();
        Face(-90);   // towards -z
        g.player.playerX = g.player.playerZ = 0;
        g.player.playerY = g.player.lookTargetY = 200;
    }
    // Zone 1 defaults to 2500 behind the player, out of the way of tests about zone 0. Clearing
    // the passed and pending flags and the enemy counts lets one test load zones repeatedly, with
    // each load starting as if nothing had been set off.
    void LoadZones(Vector3 zone0, Vector3 zone1 = {0, 0, 2500}) {
        t.folder.Write("Meshes/Tempio/Trigger/Trigg.x", Zones(zone0, zone1).XText());
        LoadMeshRecord(g, g.world.triggerMesh, g.DataPath("\\Meshes\\Tempio\\Trigger\\Trigg.x"), true, true);
        g.world.triggerMesh.mesh = OptimizeMesh(g, g.world.triggerMesh.mesh);
        g.world.triggerPassed = g.world.triggerPending = {};
        for (EnemyTable& tab : g.enemies.kinds) tab.enemyCount = 0;
    }
    // One frame's zone test as the loop runs it, after the torch test set the view ray.
    void Test(uint8_t moveKey) {
        g.player.moveKey = moveKey;
        AimAtTorch(g);
        UpdateTriggers(g);
    }
    int Spawned() {
        int n = 0;
        for (const EnemyTable& tab : g.enemies.kinds) n += tab.enemyCount;
        return n;
    }
};

struct RayCase {
    const char* name;
    uint8_t moveKey;
    Vector3 zone;
    bool fires;
};
// The player faces -z, so +x is on the left and -x on the right. The first two rows bracket the
// ray's reach between 50 and 70, and the two Back rows show that this key still casts ahead and
// not behind.
const RayCase kRayCases[] = {
    {"ForwardIntoTheZone", MoveCode::Forward, {0, 0, -50}, true},
    {"ForwardStopsShortOfSixty", MoveCode::Forward, {0, 0, -70}, false},
    {"BackCastsForward", MoveCode::Back, {0, 0, -50}, true},
    {"WalkingBackwardIntoTheZoneSetsNothingOff", MoveCode::Back, {0, 0, 50}, false},
    {"StrafeLeftLooksLeft", MoveCode::StrafeLeft, {50, 0, 0}, true},
    {"StrafeRightLooksRight", MoveCode::StrafeRight, {-50, 0, 0}, true},
    {"StrafeRightDoesNotLookLeft", MoveCode::StrafeRight, {50, 0, 0}, false},
    {"StandingStillTheRayFollowsTheView", MoveCode::None, {0, 0, -50}, true},
};
}   // namespace

TEST_F(Triggers, TheZoneRayLooksTheWayTheMoveKeySays) {
    for (const RayCase& c : kRayCases) {
        // Reloading per case matters: a passed flag left by an earlier case would make a later one
        // that must not fire look as if it had.
        LoadZones(c.zone);
        Test(c.moveKey);
        EXPECT_EQ(g.world.triggerPassed[0], c.fires) << c.name;
        EXPECT_EQ(Spawned(), c.fires ? 2 : 0) << c.name;
    }
}

TEST_F(Triggers, ZoneZeroStartsOneCalmWaveOnlyOnce) {
    LoadZones({0, 0, -50});
    // Starts as true so that the check for false below proves the wave itself calms the enemies.
    g.enemies.enemiesActive = true;
    Test(MoveCode::Forward);
    EXPECT_FALSE(g.enemies.enemiesActive);
    ASSERT_EQ(Table(EnemyKind::Bones).enemyCount, 1);
    ASSERT_EQ(Table(EnemyKind::Uriel).enemyCount, 1);
    EXPECT_EQ(Table(EnemyKind::Head).enemyCount, 0);
    struct Want {
        uint8_t kind;
        float x, z;
        int16_t health;
        int32_t lastWalkFrame;
    };
    for (const Want& w :
         {Want{EnemyKind::Bones, -1460, -1950, 130, 3}, Want{EnemyKind::Uriel, -1260, -1150, 150, 2}}) {
        const EnemyInstance& e = Enemy(w.kind);
        EXPECT_EQ(e.position.x, w.x);
        EXPECT_EQ(e.position.y, 200.0f);
        EXPECT_EQ(e.position.z, w.z);
        EXPECT_EQ(e.heading, 0.0f);
        EXPECT_EQ(e.health, w.health);
        EXPECT_EQ(e.animStart, 0);
        EXPECT_EQ(e.animEnd, w.lastWalkFrame);
        EXPECT_EQ(e.animOffset, 0);
        EXPECT_FALSE(e.removed || e.dying || e.animReverse);
        EXPECT_EQ(e.sightDistance, 2001.0f);
        EXPECT_TRUE(Table(w.kind).kindVisible);
        // Its own mesh and keyframes, not the template's.
        ASSERT_TRUE(Table(w.kind).instanceMesh[0].mesh);
        // Sharing the template's mesh would let one instance's animation change the others.
        EXPECT_NE(Table(w.kind).instanceMesh[0].mesh, Table(w.kind).baseMesh.mesh);
        // Each keyframe holds four card vertices, so entry 5 falls in the second one, and CardAvf
        // writes the frame number into tu, which gives 1.
        EXPECT_EQ(Table(w.kind).instanceKeyframes[0][5].tu, 1.0f);
    }
    // Moved off its spawn point so that a second wave shows either way: as a higher count, or as a
    // position put back to -1460.
    Enemy(EnemyKind::Bones).position.x = -1000;
    for (int i = 0; i < 3; ++i) Test(MoveCode::Forward);
    EXPECT_EQ(Table(EnemyKind::Bones).enemyCount, 1);
    EXPECT_EQ(Enemy(EnemyKind::Bones).position.x, -1000.0f);
}

TEST_F(Triggers, AWaveWaitsWhileCollisionIsOff) {
    LoadZones({0, 0, -50});
    g.world.collisionEnabled = false;
    Test(MoveCode::Forward);
    EXPECT_TRUE(g.world.triggerPassed[0]);
    EXPECT_TRUE(g.world.triggerPending[0]);
    EXPECT_EQ(Spawned(), 0);
    g.world.collisionEnabled = true;
    // The zone is now 1050 away, so the ray can't reach it and the spawn below can come only from
    // the pending flag.
    g.player.playerZ = 1000;   // far from the zone now
    Test(MoveCode::None);
    EXPECT_FALSE(g.world.triggerPending[0]);
    EXPECT_EQ(Spawned(), 2);
}

TEST_F(Triggers, ZoneOneIsRecordedAndChangesNothing) {
    // Zone 0 lies on the same line as zone 1 but 2500 off, so only zone 1 is within the ray's
    // reach.
    LoadZones({0, 0, -2500}, {0, 0, -50});
    g.enemies.enemiesActive = true;
    Test(MoveCode::Forward);
    EXPECT_TRUE(g.world.triggerPassed[1]);
    EXPECT_FALSE(g.world.triggerPassed[0]);
    EXPECT_EQ(Spawned(), 0);
    EXPECT_TRUE(g.enemies.enemiesActive);
}

TEST_F(Triggers, SpawnMakesNothingOfAnUnknownNameAndStopsAtTen) {
    // Kind names are matched by exact case: "bones" isn't "Bones", and none of the three asked for
    // appears.
    SpawnEnemies(g, "bones", 0, 0, 0, 3);
    EXPECT_EQ(Spawned(), 0);
    SpawnEnemies(g, "Head", 100, -50, 100, 12);
    EXPECT_EQ(Table(EnemyKind::Head).enemyCount, 10);
    EXPECT_EQ(Enemy(EnemyKind::Head, 9).position.y, 150.0f);   // y + 200
}

// The frame's enemy pass: Uriel and Head only once their kind is visible, Bones always;
// every live instance one subset per material and one more (which has no faces).
TEST_F(Triggers, TheEnemyPassDrawsVisibleKindsAndLiveInstancesOnly) {
    struct Case {
        const char* name;
        bool urielVisible, headVisible, bonesVisible;
        bool removeBones;
        int subsets;
    };
    // A drawn instance costs three subsets, its two materials plus the extra one. All three kinds
    // give 9. In the last row Head is hidden and the Bones instance removed, so the 3 left are
    // Uriel's.
    const Case cases[] = {
        {"AllVisible", true, true, true, false, 3 * 3},
        {"HiddenUrielAndHeadAreSkipped", false, false, true, false, 3},
        {"BonesAreDrawnEvenWhenHidden", false, false, false, false, 3},
        {"ARemovedInstanceIsNot", true, false, false, true, 3},
    };
    g.settings.volumetricShadows = false;
    // What the frame draws besides the enemies (the test level is one subset).
    auto drawn = [&] {
        // The log is cleared and kept just for this one RenderFrame, so each call counts a single
        // frame's draws.
        t.device().keepLog = true;
        t.device().ClearLog();
        RenderFrame(g);
        t.device().keepLog = false;
        int subsets = 0;
        for (const std::string& line : t.device().log) subsets += line.rfind("DrawSubset", 0) == 0;
        return subsets;
    };
    // Measured before the first Spawn, so subtracting it leaves only what the enemies add.
    const int others = drawn();
    for (const Case& c : cases) {
        for (EnemyTable& tab : g.enemies.kinds) tab.enemyCount = 0;
        Spawn(EnemyKind::Uriel, -500, 0);
        Spawn(EnemyKind::Head, 0, 500);
        const uint8_t b = Spawn(EnemyKind::Bones, 500, 0);
        // Set after the spawns, since a spawned kind ends up visible, as the wave test checks; set
        // earlier, the hidden cases could be undone.
        Table(EnemyKind::Uriel).kindVisible = c.urielVisible;
        Table(EnemyKind::Head).kindVisible = c.headVisible;
        Table(EnemyKind::Bones).kindVisible = c.bonesVisible;
        if (c.removeBones) RemoveEnemy(g, "Bones", b);
        EXPECT_EQ(drawn() - others, c.subsets) << c.name;
    }
}
