/*
 * Runs the shadow drawing against a device that records its calls as text, then compares that log,
 * or the arrays left in g.shadows, with worked-out values. A test places small meshes as enemies,
 * calls InitShadows to build the index tables and the screen quad from them, clears the log, and
 * then calls DrawShadows, with DarkenShadows after it where the quad matters. Placing has to come
 * before InitShadows, and clearing after it, so that only drawing calls are compared. The base
 * fixture asks for the plain fill; the derived one adds a room and a camera so that scissor
 * rectangles come into play.
 */
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "game/frame/frame.h"
#include "game/shadows/shadows.h"
#include "platform/gfx/maths.h"
#include "shadow_fixture.h"

namespace {

struct ShadowsTest : ::testing::Test {
    TestGame t;
    // Bound to the game inside t, so t must stay declared above it: members are initialised in
    // declaration order.
    Game& g = t.g();
    void SetUp() override {
        StartUp(g);
        g.settings.volumetricShadows = true;
        EngineInit(g, 1024, 768);
        UseBuiltKernels(g);
        // Most tests call DrawShadows directly rather than through RenderFrame, which sets the
        // light itself, so the light has to be given here.
        g.shadows.lightVector = {8500, 1500, 5500};
        // The sequences below are the plain ones; the clipped fill has its own tests.
        g.shadows.plainFill = true;
    }
    RecordingDevice& dev() { return t.device(); }
    // The triangle counts of the volume draws, in order.
    std::vector<std::string> VolumeDraws() const {
        // The prefix is 18 characters long, so what remains is the triangle count and the vertex
        // size: "DrawPrimitiveUP 4 6 12" becomes "6 12", six triangles of 12-byte vectors. It
        // reads t.graphics.last because dev() is not const.
        std::vector<std::string> out;
        for (const std::string& l : t.graphics.last->log)
            if (l.rfind("DrawPrimitiveUP 4 ", 0) == 0) out.push_back(l.substr(18));
        return out;
    }
};

// The states set ahead of the first volume draw. They are compared in exactly this order, so
// moving a state call in DrawShadows means moving it here too.
const char* const kVolumeStates[] = {
    "SetRenderState 14 0",          "SetRenderState 52 1", "SetRenderState 9 1",  "SetRenderState 56 8",
    "SetRenderState 54 1",          "SetRenderState 53 1", "SetRenderState 57 1", "SetRenderState 58 4294967295",
    "SetRenderState 59 4294967295", "SetRenderState 55 7", "SetRenderState 19 1", "SetRenderState 20 2",
    "SetVertexShader 0x2",          "SetTexture 0 none"};

// The whole log of DrawShadows for at most one volume: the opening states, the draw, the changes
// for the second pass, the same draw again, and the closing states. Those put 14 back to 1 and 52
// back to 0. A null draw leaves out both draws but keeps every state call.
std::vector<std::string> VolumeSequence(const char* draw) {
    std::vector<std::string> s(std::begin(kVolumeStates), std::end(kVolumeStates));
    if (draw) s.push_back(draw);
    s.insert(s.end(), {"SetRenderState 22 2", "SetRenderState 55 8", "SetVertexShader 0x2"});
    if (draw) s.push_back(draw);
    s.insert(s.end(), {"SetRenderState 22 3", "SetRenderState 9 2", "SetRenderState 14 1", "SetRenderState 52 0"});
    return s;
}

// What DarkenShadows logs with the plain fill. The final draw is two triangles with 32-byte
// vertices, the eight four-byte fields of ScreenVertex, and state 52 is switched on only around
// it.
const std::vector<std::string> kDarkenSequence = {
    "SetRenderState 52 1",        "SetRenderState 19 5",        "SetRenderState 20 6",
    "SetTextureStageState 0 2 2", "SetTextureStageState 0 3 0", "SetTextureStageState 0 1 4",
    "SetTextureStageState 0 5 2", "SetTextureStageState 0 6 0", "SetTextureStageState 0 4 4",
    "SetRenderState 57 1",        "SetRenderState 56 4",        "SetRenderState 55 1",
    "SetVertexShader 0x1C4",      "SetTexture 0 none",          "SetMaterial",
    "DrawPrimitiveUP 5 2 32",     "SetRenderState 52 0"};

}   // namespace

// One selected triangle shares no edge, so all 3 of its edges are silhouette edges. Each becomes a
// quad of two triangles, which gives the 6 in the draw.
TEST_F(ShadowsTest, OneTriangleAcrossTheLightDrawsThreeQuadsTwiceThenTheQuad) {
    Place(g, EnemyKind::Bones, 0, TriangleMesh({FacingAway(0, 0, 50, 100)}));
    InitShadows(g);
    dev().ClearLog();
    DrawShadows(g);
    DarkenShadows(g);
    std::vector<std::string> expected = VolumeSequence("DrawPrimitiveUP 4 6 12");
    expected.insert(expected.end(), kDarkenSequence.begin(), kDarkenSequence.end());
    EXPECT_EQ(dev().log, expected);
    EXPECT_EQ(g.shadows.shadowEdgeCount, 3);
    // The second triangle of the first edge's quad ends at that edge's first corner moved
    // away from the light.
    const Vector3& far = g.shadows.shadowVolumeVertices[5];
    // Corner 0 lies at (0, 100, 50). Subtracting the light vector (8500, 1500, 5500) gives (-8500,
    // -1400, -5450).
    EXPECT_FLOAT_EQ(far.x, 0 - 8500.0f);
    EXPECT_FLOAT_EQ(far.y, 100 - 1500.0f);
    EXPECT_FLOAT_EQ(far.z, 50 - 5500.0f);
}

// A triangle facing the light is not selected and adds no edges, so both draws drop out while the
// states are still set and put back.
TEST_F(ShadowsTest, WithoutASilhouetteTheStatesAreSetButNothingIsDrawn) {
    Place(g, EnemyKind::Uriel, 0, TriangleMesh({FacingLight(0, 0, 50, 100)}));
    InitShadows(g);
    dev().ClearLog();
    DrawShadows(g);
    EXPECT_EQ(dev().log, VolumeSequence(nullptr));
}

TEST_F(ShadowsTest, BonesThenUrielThenHeadAndRemovedInstancesCastNone) {
    // One, two and three selected triangles tell the kinds apart in the draws.
    auto mesh = [](int n) {
        // The triangles stand apart and share no edges, so n of them give 3n edges and 6n
        // triangles in a draw: 6, 12 or 18.
        switch (n) {
            case 1: return TriangleMesh({FacingAway(0, 0, 50, 100)});
            case 2: return TriangleMesh({FacingAway(0, 0, 50, 100), FacingAway(200, 0, 50, 100)});
            default:
                return TriangleMesh(
                    {FacingAway(0, 0, 50, 100), FacingAway(200, 0, 50, 100), FacingAway(400, 0, 50, 100)});
        }
    };
    // Uriel is placed before Bones on purpose: the expected draws start with Bones, so the order
    // comes from DrawShadows and not from placement. Each volume appears twice, once for each
    // pass, and Uriel's instance 1 and Bones' instance 1 add nothing.
    Place(g, EnemyKind::Uriel, 0, mesh(2));
    Place(g, EnemyKind::Uriel, 1, mesh(2), /*removed=*/true);
    Place(g, EnemyKind::Uriel, 2, mesh(2));
    Place(g, EnemyKind::Head, 0, mesh(3));
    Place(g, EnemyKind::Bones, 0, mesh(1));
    Place(g, EnemyKind::Bones, 1, nullptr);   // a removed instance's mesh is released
    InitShadows(g);
    dev().ClearLog();
    DrawShadows(g);
    EXPECT_EQ(VolumeDraws(),
              (std::vector<std::string>{"6 12", "6 12", "12 12", "12 12", "12 12", "12 12", "18 12", "18 12"}));
}

TEST_F(ShadowsTest, InitShadowsBuildsTheQuadAtTheBackBufferSizeAndSkipsMissingKinds) {
    // Changed after EngineInit has run, so the quad must take its size from the settings when
    // InitShadows is called: 1024 + 256 = 1280 wide and 768 + 256 = 1024 high.
    g.settings.widthOffset = 256;
    g.settings.heightOffset = 256;
    Place(g, EnemyKind::Head, 0, TriangleMesh({FacingAway(0, 0, 50, 100), FacingLight(0, 0, 50, 100)}));
    InitShadows(g);   // Uriel and Bones have no mesh: their steps fail, the rest goes on
    // Corner order is top left, top right, bottom left, bottom right, so the two triangles of the
    // quad draw share the middle two corners.
    const float want[4][2] = {{0, 0}, {1280, 0}, {0, 1024}, {1280, 1024}};
    for (int k = 0; k < 4; ++k) {
        const ScreenVertex& v = g.shadows.shadowQuad[k];
        EXPECT_EQ(v.x, want[k][0]);
        EXPECT_EQ(v.y, want[k][1]);
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.rhw, 1.0f);
        EXPECT_EQ(v.diffuse, 0x7F000000u);
        EXPECT_EQ(v.specular, 0u);
        EXPECT_EQ(v.tu, 0.0f);
        EXPECT_EQ(v.tv, 0.0f);
    }
    // Two triangles give six indices, whichever way they face, and the table ends with one extra
    // 0.
    EXPECT_EQ(g.shadows.shadowIndexTable[EnemyKind::Head], (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 0}));
    EXPECT_TRUE(g.shadows.shadowIndexTable[EnemyKind::Uriel].empty());
    EXPECT_TRUE(g.shadows.shadowIndexTable[EnemyKind::Bones].empty());
}

TEST_F(ShadowsTest, VolumesFollowTheMovedVerticesInArraysMadeOnce) {
    Place(g, EnemyKind::Bones, 0, TriangleMesh({FacingAway(0, 0, 50, 100)}));
    Place(g, EnemyKind::Bones, 1, TriangleMesh({FacingAway(0, 0, 50, 100)}));
    InitShadows(g);
    DrawShadows(g);
    const Shadows& s = g.shadows;
    // Taken after a first full draw, so making the arrays then is allowed; a later draw of meshes
    // of the same size must reuse them.
    const void* before[] = {s.shadowVertexCopy.data(), s.shadowIndex0.data(), s.shadowCorner2.data(),
                            s.shadowEdgeList.data(), s.shadowVolumeVertices.data()};
    // What the animation does between frames: rewrite an instance's vertices in place.
    Mesh& m = *g.enemies.kinds[EnemyKind::Bones].instanceMesh[1].mesh;
    for (MeshVertex& v : m.vertices) v.x += 1000;
    m.MarkVerticesChanged();
    DrawShadows(g);
    const void* after[] = {s.shadowVertexCopy.data(), s.shadowIndex0.data(), s.shadowCorner2.data(),
                           s.shadowEdgeList.data(), s.shadowVolumeVertices.data()};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(before[k], after[k]) << "array " << k << " was made again";
    // The last volume drawn is instance 1's, at its new place.
    EXPECT_FLOAT_EQ(s.shadowVolumeVertices[0].x, 1000.0f);
    // The shift of 1000 carries through to the far end: 1000 - 8500 = -7500.
    EXPECT_FLOAT_EQ(s.shadowVolumeVertices[5].x, 1000.0f - 8500.0f);
}

TEST_F(ShadowsTest, ASilhouetteOfMoreThanTwoThousandEdgesIsDrawnWhole) {
    auto m = std::make_shared<Mesh>();
    for (int k = 0; k < 700; ++k) {   // 2,100 edges: 12,600 volume vectors
        for (const Vector3& p : FacingAway(k * 60.0f, 0, 50, 100)) {
            // Every corner gets a vertex of its own, so no two triangles share an edge. The
            // highest index is 2,099, well within 16 bits.
            m->indices.push_back(static_cast<uint16_t>(m->vertices.size()));
            m->vertices.push_back({p.x, p.y, p.z, 0, 1, 0, 0, 0});
        }
        // One attribute entry for each triangle.
        m->attributes.push_back(0);
    }
    Place(g, EnemyKind::Head, 0, m);
    InitShadows(g);
    dev().ClearLog();
    DrawShadows(g);
    EXPECT_EQ(g.shadows.shadowEdgeCount, 2100);
    EXPECT_EQ(VolumeDraws(), (std::vector<std::string>{"4200 12", "4200 12"}));
    // The last edge, (2, 0) of the last triangle, reaches from corner 2 to corner 0.
    const Vector3& last = g.shadows.shadowVolumeVertices[6 * 2100 - 1];
    // An edge's sixth vertex is its first corner moved away from the light, here corner 2 of
    // triangle 699: 41,940 + 50 - 8,500 = 33,490.
    EXPECT_FLOAT_EQ(last.x, 699 * 60.0f + 50 - 8500.0f);
}

TEST_F(ShadowsTest, TheFrameSetsTheLightFirstAndWithTheSettingOffTouchesNoStencilState) {
    Place(g, EnemyKind::Bones, 0, TriangleMesh({FacingAway(0, 0, 50, 100)}));
    InitShadows(g);
    // Counts the calls that belong to shadow drawing: render states 52 to 59, the quad's vertex
    // shader, and the clip state and rectangle.
    auto stencilCalls = [&] {
        int n = 0;
        for (const std::string& l : dev().log) {
            // The tens digit is at index 15 and the units digit at 16. The space required at 17
            // keeps other lengths out, and the size test must come before both reads.
            const bool stencilState = l.rfind("SetRenderState 5", 0) == 0 && l.size() > 17 && l[16] >= '2' &&
                                      l[16] <= '9' && l[17] == ' ';
            if (stencilState || l.rfind("SetVertexShader 0x1C4", 0) == 0 ||
                l.rfind("SetRenderState 174 ", 0) == 0 || l.rfind("SetScissorRect", 0) == 0)
                ++n;
        }
        return n;
    };
    // Cleared so that the values checked below can only have come from RenderFrame.
    g.shadows.lightVector = {};
    dev().ClearLog();
    RenderFrame(g);
    EXPECT_GT(stencilCalls(), 0);
    EXPECT_EQ(g.shadows.lightVector.x, 8500.0f);
    EXPECT_EQ(g.shadows.lightVector.y, 1500.0f);
    EXPECT_EQ(g.shadows.lightVector.z, 5500.0f);

    g.settings.volumetricShadows = false;
    // With the plain fill no longer asked for, the clipped path must stay silent too when the
    // setting is off.
    g.shadows.plainFill = false;
    dev().ClearLog();
    RenderFrame(g);
    EXPECT_EQ(stencilCalls(), 0);
    EXPECT_TRUE(VolumeDraws().empty());
}

namespace {
// A room around the eye: floor at 0, ceiling at 1000, 4000 across; the eye looks
// along +z from (0, 200, -1500).
struct ClippedShadowsTest : ShadowsTest {
    void SetUp() override {
        // The base version must run first: it starts the game and sets plainFill to true, which
        // the next line turns back.
        ShadowsTest::SetUp();
        g.shadows.plainFill = false;
        auto room = std::make_shared<Mesh>();
        // One triangle at each height covers only half of the square, but its corners still span
        // the full 4000 by 4000 extent.
        for (float y : {0.0f, 1000.0f})
            for (auto [x, z] : {std::pair{-2000.0f, -2000.0f}, {2000.0f, -2000.0f}, {-2000.0f, 2000.0f}}) {
                room->indices.push_back(static_cast<uint16_t>(room->vertices.size()));
                room->vertices.push_back({x, y, z, 0, 1, 0, 0, 0});
            }
        room->attributes = {0, 0};
        g.world.levelMesh.mesh = room;
        g.engine.viewMatrix = MatrixLookAtLH({0, 200, -1500}, {0, 200, 0}, {0, 1, 0});
        g.engine.projectionMatrix = MatrixPerspectiveFovLH(80 * 3.14f / 180, 1.0f, 1.0f, 9000.0f);
    }
    // Keeps clip calls and draws together in log order, so a test can tell which rectangle was in
    // force for each draw.
    std::vector<std::string> ScissorLines() const {
        std::vector<std::string> out;
        for (const std::string& l : t.graphics.last->log)
            if (l.rfind("SetScissorRect", 0) == 0 || l.rfind("SetRenderState 174 ", 0) == 0 ||
                l.rfind("DrawPrimitiveUP", 0) == 0)
                out.push_back(l);
        return out;
    }
};
}   // namespace

TEST_F(ClippedShadowsTest, EachVolumeAndTheQuadDrawInsideTheirRectanglesAndTheClipEndsOff) {
    Place(g, EnemyKind::Bones, 0, TriangleMesh({FacingAway(0, 0, 50, 100)}));
    // A second one behind the eye, its volume reaching further away: not a pixel to count.
    Place(g, EnemyKind::Bones, 1, TriangleMesh({FacingAway(0, -1900, 50, 100)}));
    InitShadows(g);
    dev().ClearLog();
    DrawShadows(g);
    // Copied before DarkenShadows runs, so the expected text rests on what DrawShadows left
    // behind.
    const Rect first = g.shadows.darkenRect;
    DarkenShadows(g);
    ASSERT_FALSE(IsEmpty(first));
    EXPECT_LT(first.right - first.left, 1024);
    const std::string rect = "SetScissorRect " + std::to_string(first.left) + " " + std::to_string(first.top) +
                             " " + std::to_string(first.right) + " " + std::to_string(first.bottom);
    // Only one volume is on screen, so the quad's rectangle equals that volume's. The rectangle is
    // set again before every draw, and the second instance appears in neither pass.
    EXPECT_EQ(ScissorLines(), (std::vector<std::string>{"SetRenderState 174 1", rect, "DrawPrimitiveUP 4 6 12",
                                                        rect, "DrawPrimitiveUP 4 6 12", rect,
                                                        "DrawPrimitiveUP 5 2 32", "SetRenderState 174 0"}));
    EXPECT_EQ(dev().log.back(), "SetRenderState 174 0");
}

// Each case changes one thing that must make DrawShadows and DarkenShadows fall back to the plain
// fill: the same three draws, with no clip state and no rectangle.
TEST_F(ClippedShadowsTest, FramesItCannotVouchForArePlain) {
    Place(g, EnemyKind::Bones, 0, TriangleMesh({FacingAway(0, 0, 50, 100)}));
    InitShadows(g);
    struct Case {
        const char* what;
        std::function<void(Game&)> set;
    };
    const Case cases[] = {
        {"muzzle overlay drawn without depth", [](Game& x) { x.fireCycle.muzzleEffectActive = true; }},
        {"tracer moved after it was drawn", [](Game& x) { x.fireCycle.tracerActive = true; }},
        {"eye outside everything drawn",
         [](Game& x) {
             // Moves the eye from z = -1500 to z = -5000, past the room's edge at -2000.
             x.engine.viewMatrix = MatrixLookAtLH({0, 200, -5000}, {0, 200, 0}, {0, 1, 0});
         }},
        {"plain asked for", [](Game& x) { x.shadows.plainFill = true; }},
    };
    for (const Case& c : cases) {
        // Builds the room again and puts back the camera and plainFill, which some cases change.
        SetUp();
        Place(g, EnemyKind::Bones, 0, TriangleMesh({FacingAway(0, 0, 50, 100)}));
        InitShadows(g);
        // Applied after InitShadows, so the choice of fill has to be made when drawing, not when
        // the tables are built.
        c.set(g);
        dev().ClearLog();
        DrawShadows(g);
        DarkenShadows(g);
        EXPECT_EQ(ScissorLines(), (std::vector<std::string>{"DrawPrimitiveUP 4 6 12", "DrawPrimitiveUP 4 6 12",
                                                            "DrawPrimitiveUP 5 2 32"}))
            << c.what;
    }
}
