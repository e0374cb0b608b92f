/*
 * Checks what loading leaves in the world: the level with its plain copies of vertices and
 * indices, the paired object meshes, and the materials. Mesh files are written into the test's
 * folder first, because the loaders read them from there by fixed paths. The last test loads
 * nothing and runs the movement, floor and torch routines, then whole frames, to show that they
 * cope without any mesh.
 */
#include "world_fixture.h"

namespace {
// Four corners and two triangles. The first triangle uses material 1 and the second material 0, so
// sorting by material has to swap them. Neither material names an ambient colour, which lets the
// tests see where a loader fills one in from the diffuse colour.
const char* kTwoMaterialBox = R"(xof 0302txt 0064
Mesh box {
 4;
 0;0;0;, 100;0;0;, 100;0;100;, 0;0;100;;
 2;
 3;0,1,2;,
 3;0,2,3;;
 MeshMaterialList {
  2;
  2;
  1,0;;
  Material { 0.5;0.6;0.7;1.0;; 8.0; 0.1;0.2;0.3;; 0.0;0.0;0.4;; }
  Material { 0.9;0.8;0.7;0.5;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
 }
}
)";

TEST_F(WorldTest, LevelCopiesFollowTheOptimisedFaceOrderWithOneSpareEntry) {
    t.folder.Write("Meshes/Tempio/Caverne.x", kTwoMaterialBox);
    Geometry small;
    small.Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // Loading the level also reads the two trigger meshes, so they must exist even though a single
    // triangle will do.
    t.folder.Write("Meshes/Tempio/Trigger/Trigg.x", small.XText());
    t.folder.Write("Meshes/Tempio/Trigger/TriggLight.x", small.XText());
    CaricaLivelloDemo(g);
    const World& w = g.world;
    ASSERT_TRUE(w.levelMesh.mesh);
    EXPECT_EQ(w.collisionMesh, w.levelMesh.mesh);   // the same object, not a copy
    const Mesh& m = *w.collisionMesh;
    // The box has 4 vertices and 2 faces, so the copies hold 5 vertices and 7 indices. The extra
    // last entry is zero, as checked below.
    ASSERT_EQ(w.levelVertices.size(), m.GetNumVertices() + 1);
    ASSERT_EQ(w.levelIndices.size(), 3 * m.GetNumFaces() + 1);
    for (size_t i = 0; i < m.GetNumVertices(); ++i) EXPECT_EQ(w.levelVertices[i].x, m.vertices[i].x);
    for (size_t i = 0; i < m.indices.size(); ++i) EXPECT_EQ(w.levelIndices[i], static_cast<int16_t>(m.indices[i]));
    EXPECT_EQ(w.levelVertices.back().x, 0.0f);
    EXPECT_EQ(w.levelIndices.back(), 0);
    // The file's second face has material 0, so it comes first after sorting.
    EXPECT_EQ(w.levelIndices[0], 0);
    EXPECT_EQ(w.levelIndices[1], 2);
    EXPECT_EQ(w.levelIndices[2], 3);
    ASSERT_EQ(w.levelMesh.materialCount, 2);
    // The level's ambient is its diffuse colour, alpha included: 0.6 is the green of material 0
    // and 0.5 the alpha of material 1.
    EXPECT_FLOAT_EQ(w.levelMesh.materials[0].ambient.g, 0.6f);
    EXPECT_FLOAT_EQ(w.levelMesh.materials[1].ambient.a, 0.5f);
    // The ray targets keep the ambient the file gave them (none).
    EXPECT_TRUE(w.triggerLightMesh.mesh);
}

TEST_F(WorldTest, ObjectsLoadTwiceIndependentlyAndBulletsTakeDiffuseAsAmbient) {
    t.folder.Write("Meshes/Obj/Me.x", kTwoMaterialBox);
    t.folder.Write("Meshes/Obj/Bullet.x", kTwoMaterialBox);
    CaricaOggetti(g);
    const World& w = g.world;
    ASSERT_TRUE(w.meMesh.mesh && w.meMeshCopy.mesh && w.bulletMesh.mesh && w.bulletMeshCopy.mesh);
    // Two loads of one file must give separate meshes, so that a change to one does not show in
    // the other.
    EXPECT_NE(w.meMesh.mesh, w.meMeshCopy.mesh);
    EXPECT_NE(w.bulletMesh.mesh, w.bulletMeshCopy.mesh);
    EXPECT_EQ(w.meVertices.size(), 5u);
    EXPECT_EQ(w.bulletVertices.size(), 5u);
    // Only the bullets take the diffuse colour as ambient; from the same file, this mesh keeps
    // zero.
    EXPECT_FLOAT_EQ(w.meMesh.materials[0].ambient.g, 0.0f);
    EXPECT_FLOAT_EQ(w.bulletMesh.materials[0].ambient.g, 0.6f);
    EXPECT_FLOAT_EQ(w.bulletMeshCopy.materials[1].ambient.r, 0.9f);
}

TEST_F(WorldTest, AMissingLevelFileStopsTheStartWithItsName) {
    try {
        CaricaLivelloDemo(g);
        // Reached only when loading did not throw, so a silent return fails the test as well.
        FAIL() << "no error";
    } catch (const FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("Caverne.x"), std::string::npos) << e.what();
    }
}

// No level at all: every query misses and nothing moves or crashes.
TEST_F(WorldTest, EveryRoutineToleratesAnEmptyWorld) {
    Face(-90);
    for (uint8_t key :
         {MoveCode::Forward, MoveCode::Back, MoveCode::StrafeLeft, MoveCode::StrafeRight, MoveCode::None}) {
        g.player.moveKey = key;
        MoveAgainstWalls(g);
    }
    FollowFloor(g);
    AimAtTorch(g);
    EXPECT_EQ(g.player.playerX, 0.0f);
    EXPECT_EQ(g.player.playerY, 200.0f);
    EXPECT_FALSE(g.world.blocked);
    EXPECT_FALSE(g.player.falling);
    EXPECT_FALSE(g.world.lookingAtTorch);
    // The calls above ran one by one; from here whole frames run with the forward key held, as in
    // play.
    Hold(200);
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(Frame());
    // At the speeds player_test expects, five running frames cover about 3.3 + 3.6 + 3.9 + 4.2 +
    // 4.5 = 19.5, so 10 leaves a wide margin.
    EXPECT_LT(g.player.playerZ, -10.0f);   // walks freely through nothing
    EXPECT_EQ(g.player.playerY, 200.0f);
}
}   // namespace
