// Keyframe playback: the ping-pong of a clip, the clip change, the step along the
// heading, the floor snap and the vertices that reach the mesh.
#include <algorithm>
#include "enemies/enemy_fixture.h"

namespace {
struct Playback : EnemyTest {
    void SetUp() override {
        EnemyTest::SetUp();
        if (IsSkipped()) return;
        Arena();
    }
    // The keyframe a vertex shows: every frame carries its number in tu.
    float Shown(uint8_t kind, uint8_t i = 0) { return MeshVertexOf(kind, i, 0).tu; }
};
}   // namespace

TEST_F(Playback, AClipPingPongsAndNeverFetchesPastItsEnd) {
    uint8_t i = Spawn(EnemyKind::Uriel, 0, 0);   // walk clip 0..2
    std::vector<float> shown;
    for (int call = 0; call < 45; ++call) {
        AnimateEnemy(g, EnemyKind::Uriel, i, 0, 0.1f);
        shown.push_back(Shown(EnemyKind::Uriel, i));
    }
    // Keyframe 3 (tu 3) never blends in; the pose rises to keyframe 2, falls back
    // to 0 and rises again: blends 0-1, 1-2, 2-1, 1-0, 0-1.
    EXPECT_LE(*std::max_element(shown.begin(), shown.end()), 2.0f);
    auto peak = std::max_element(shown.begin(), shown.begin() + 30);
    EXPECT_FLOAT_EQ(*peak, 2.0f);
    auto trough = std::min_element(peak, shown.end());
    EXPECT_LT(*trough, 0.11f);
    EXPECT_TRUE(std::is_sorted(shown.begin(), peak));
    EXPECT_TRUE(std::is_sorted(peak, trough, std::greater<float>()));
    EXPECT_GT(shown.back(), 0.3f);
    const EnemyInstance& e = Enemy(EnemyKind::Uriel, i);
    EXPECT_FALSE(e.animReverse);
    EXPECT_EQ(e.animOffset, 0);
}

TEST_F(Playback, ABlendOfExactlyOneDoesNotStep) {
    uint8_t i = Spawn(EnemyKind::Bones, 0, 0);
    EnemyInstance& e = Enemy(EnemyKind::Bones, i);
    AnimateEnemy(g, EnemyKind::Bones, i, 0, 0.5f);
    AnimateEnemy(g, EnemyKind::Bones, i, 0, 0.5f);
    EXPECT_EQ(e.animBlend, 1.0f);
    EXPECT_EQ(e.animOffset, 0);
    EXPECT_FLOAT_EQ(Shown(EnemyKind::Bones, i), 1.0f);
    AnimateEnemy(g, EnemyKind::Bones, i, 0, 0.5f);
    EXPECT_EQ(e.animBlend, 0.0f);
    EXPECT_EQ(e.animOffset, 1);
}

TEST_F(Playback, AUrielSwitchedToItsHitClipFetchesFourAndFiveAndTurnsBack) {
    uint8_t i = Spawn(EnemyKind::Uriel, 0, 0);
    EnemyInstance& e = Enemy(EnemyKind::Uriel, i);
    e.animOffset = 1;
    e.animBlend = 0.3f;
    StartHitClip(g, EnemyKind::Uriel, i);
    EXPECT_EQ(e.animStart, 3);
    EXPECT_EQ(e.animEnd, 4);
    EXPECT_EQ(e.animOffset, 1);   // the clip change keeps offset and blend
    AnimateEnemy(g, EnemyKind::Uriel, i, 0, 0.1f);
    EXPECT_TRUE(e.animReverse);
    EXPECT_EQ(e.animOffset, 0);
    EXPECT_NEAR(Shown(EnemyKind::Uriel, i), 5.0f - 0.4f, 1e-5);   // from 5 back towards 4
}

TEST_F(Playback, AFetchPastTheStoredFramesHoldsTheLastOne) {
    Preload(9, 4, 10);   // Bones frames 0..9: nothing after its death clip
    uint8_t i = Spawn(EnemyKind::Bones, 0, 0);
    EnemyInstance& e = Enemy(EnemyKind::Bones, i);
    e.animOffset = 2;   // killed in the middle of its walk
    e.animBlend = 0.5f;
    StartDeath(g, EnemyKind::Bones, i);
    EXPECT_TRUE(e.dying);
    AnimateEnemy(g, EnemyKind::Bones, i, 0, 0.15f);
    EXPECT_FLOAT_EQ(Shown(EnemyKind::Bones, i), 9.0f);
    EXPECT_EQ(e.animOffset, 1);
    AnimateEnemy(g, EnemyKind::Bones, i, 0, 0.15f);   // back inside the clip: 8 and 9
    EXPECT_NEAR(Shown(EnemyKind::Bones, i), 9.0f - 0.8f, 1e-5);
}

TEST_F(Playback, ByteKindsTakeTheClipSpanModulo256) {
    uint8_t u = Spawn(EnemyKind::Uriel, 0, 0), h = Spawn(EnemyKind::Head, 0, 0);
    for (uint8_t kind : {EnemyKind::Uriel, EnemyKind::Head}) {
        EnemyInstance& e = Enemy(kind, kind == EnemyKind::Uriel ? u : h);
        e.animStart = 2;
        e.animEnd = 1;
    }
    AnimateEnemy(g, EnemyKind::Uriel, u, 0, 0.1f);
    AnimateEnemy(g, EnemyKind::Head, h, 0, 0.1f);
    // Span -1: Uriel turns at once and keeps the backward blend from 3 towards 2;
    // span 255: the Head plays on forward from 2 towards 3.
    EXPECT_NEAR(Shown(EnemyKind::Uriel, u), 2.9f, 1e-5);
    EXPECT_NEAR(Shown(EnemyKind::Head, h), 2.1f, 1e-5);
}

TEST_F(Playback, HeadingZeroSpeedFourStepsSlightlyOffTheAxis) {
    uint8_t i = Spawn(EnemyKind::Uriel, 100, 100);
    AnimateEnemy(g, EnemyKind::Uriel, i, 4, 0.1f);
    const Vector3& p = Enemy(EnemyKind::Uriel, i).position;
    EXPECT_NEAR(p.x - 100.0f, 3.999995f, 2e-5);
    EXPECT_NEAR(p.z - 100.0f, -0.0064f, 1e-4);
    EXPECT_FLOAT_EQ(p.y, 200.0f);
}

TEST_F(Playback, SpeedZeroStillSnapsAndTheVerticesStandInTheWorld) {
    uint8_t i = Spawn(EnemyKind::Head, 300, -500);
    EnemyInstance& e = Enemy(EnemyKind::Head, i);
    e.position.y = 350;
    e.heading = 90;
    AnimateEnemy(g, EnemyKind::Head, i, 0, 0.1f);
    EXPECT_EQ(e.position.x, 300.0f);
    EXPECT_EQ(e.position.z, -500.0f);
    EXPECT_FLOAT_EQ(e.position.y, 200.0f);
    // Turned by the heading, set on the floor at the instance: the card's top corners
    // stand 100 (plus the pose's lift) above the floor, 20 to either side.
    for (int v = 0; v < kCardVertices; ++v) {
        const MeshVertex& m = MeshVertexOf(EnemyKind::Head, i, v);
        EXPECT_NEAR(std::hypot(m.x - 300.0f, m.z + 500.0f), 20.0f, 1e-3) << v;
        EXPECT_NEAR(m.y, v < 2 ? 0.1f : 100.1f, 1e-3) << v;
    }
}

TEST_F(Playback, AFallOfSevenHundredLandsAndRemovesInOneCall) {
    uint8_t i = Spawn(EnemyKind::Bones, 0, 0);
    Enemy(EnemyKind::Bones, i).position.y = 900;
    AnimateEnemy(g, EnemyKind::Bones, i, 0, 0.1f);
    EXPECT_TRUE(Enemy(EnemyKind::Bones, i).removed);
    EXPECT_FALSE(Table(EnemyKind::Bones).instanceMesh[i].mesh);
    // A fall of 600 is not enough.
    uint8_t j = Spawn(EnemyKind::Bones, 0, 0);
    Enemy(EnemyKind::Bones, j).position.y = 800;
    AnimateEnemy(g, EnemyKind::Bones, j, 0, 0.1f);
    EXPECT_FALSE(Enemy(EnemyKind::Bones, j).removed);
}

TEST_F(Playback, AFloorRayThatMissesTakesThePreviousFloorAsItsDistance) {
    uint8_t i = Spawn(EnemyKind::Uriel, 0, 0);
    Enemy(EnemyKind::Uriel, i).position.y = 260;
    AnimateEnemy(g, EnemyKind::Uriel, i, 0, 0.1f);   // floor 0 found
    Vector3 outside{9000, 200, 9000};
    EXPECT_FLOAT_EQ(SnapToFloor(g, outside, "Uriel", i), 200.0f);
    EXPECT_FLOAT_EQ(outside.y, 400.0f);
}
