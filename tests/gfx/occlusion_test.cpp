// The occlusion buffer on a target of 8 x 8 cells seen straight on (clip = mesh space,
// so x, y -1..1 span the target and z is the depth): what a wall hides, and what it
// must not be taken to hide.
#include <gtest/gtest.h>
#include <array>
#include <map>
#include <utility>
#include <vector>
#include "platform/gfx/occlusion.h"

namespace {

struct Box {
    std::array<float, 3> lo, hi;
};

constexpr int kSize = 8 * OcclusionBuffer::kCell;
constexpr float kPixel = 2.0f / kSize;   // one pixel in x or y

class OcclusionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        buffer.Reset(kSize, kSize, identity, 1.0 / 256);
    }

    // Triangles over corners, as one sheet: an edge is a rim unless another triangle
    // of the sheet runs along it the other way.
    void AddSheet(const std::vector<std::array<float, 3>>& corners, const std::vector<std::array<int, 3>>& tris) {
        std::vector<OcclusionVertex> v;
        for (const auto& c : corners) v.push_back(buffer.Project(c[0], c[1], c[2]));
        std::map<std::pair<int, int>, int> edges;
        for (const auto& t : tris)
            for (int k = 0; k < 3; ++k) ++edges[{t[k], t[(k + 1) % 3]}];
        std::vector<const OcclusionVertex*> ptrs;
        std::vector<uint8_t> rims;
        for (const auto& t : tris) {
            uint8_t rim = 0;
            for (int k = 0; k < 3; ++k) {
                ptrs.push_back(&v[t[k]]);
                if (!edges.count({t[(k + 1) % 3], t[k]})) rim |= static_cast<uint8_t>(1u << k);
            }
            const OcclusionVertex* const tri[3] = {&v[t[0]], &v[t[1]], &v[t[2]]};
            ASSERT_TRUE(OcclusionBuffer::Drawable(tri, 0));
            rims.push_back(rim);
        }
        buffer.AddSheet(ptrs.data(), rims.data(), tris.size());
    }

    // The wall: x and y -0.5..0.5 (cells 2..5) at depth 0.5, two triangles.
    void AddWall(bool oneSheet) {
        const std::vector<std::array<float, 3>> c = {
            {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}};
        if (oneSheet) {
            AddSheet(c, {{0, 1, 2}, {0, 2, 3}});
        } else {
            AddSheet(c, {{0, 1, 2}});
            AddSheet(c, {{0, 2, 3}});
        }
    }

    bool Hides(const Box& b) const { return buffer.Hides(b.lo.data(), b.hi.data()); }

    OcclusionBuffer buffer;
};

const Box kBehind{{-0.3f, -0.3f, 0.6f}, {0.3f, 0.3f, 0.9f}};

TEST_F(OcclusionTest, AWallHidesWhatIsWhollyBehindItAndNothingElse) {
    AddWall(true);
    struct Case {
        const char* name;
        Box box;
        bool hidden;
    };
    const Case cases[] = {
        {"behind", kBehind, true},
        {"a hair behind, beyond rounding", {{-0.3f, -0.3f, 0.501f}, {0.3f, 0.3f, 0.502f}}, true},
        {"within rounding of the wall", {{-0.3f, -0.3f, 0.5000001f}, {0.3f, 0.3f, 0.6f}}, false},
        {"peeking past the right edge", {{0.3f, -0.3f, 0.6f}, {0.5f + kPixel / 2, 0.3f, 0.9f}}, false},
        {"reaching one pixel past the top", {{-0.3f, 0.0f, 0.6f}, {0.3f, 0.5f + kPixel, 0.9f}}, false},
        {"in front", {{-0.3f, -0.3f, 0.2f}, {0.3f, 0.3f, 0.4f}}, false},
        {"through the wall", {{-0.3f, -0.3f, 0.4f}, {0.3f, 0.3f, 0.6f}}, false},
        {"from behind the eye", {{-0.3f, -0.3f, -0.1f}, {0.3f, 0.3f, 0.9f}}, false},
        {"beside the wall", {{0.6f, -0.3f, 0.6f}, {0.9f, 0.3f, 0.9f}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Hides(c.box), c.hidden) << c.name;
}

TEST_F(OcclusionTest, AnEdgeCountsAsSharedOnlyWithinOneSheet) {
    // The same two triangles as separate sheets: the rasteriser may leave pixel
    // centres on their common edge to neither, so nothing behind the diagonal is
    // hidden; well inside one triangle still is.
    AddWall(false);
    EXPECT_FALSE(Hides(kBehind));
    EXPECT_TRUE(Hides({{0.25f, -0.45f, 0.6f}, {0.45f, -0.25f, 0.9f}}));
}

TEST_F(OcclusionTest, FacesThatMayNotReplaceColourOpenTheirCells) {
    AddWall(true);
    const Box glass{{0.1f, 0.1f, 0.3f}, {0.2f, 0.2f, 0.3f}};   // a face in front that blends
    buffer.Open(glass.lo.data(), glass.hi.data());
    EXPECT_FALSE(Hides(kBehind));
    EXPECT_TRUE(Hides({{-0.4f, -0.4f, 0.6f}, {-0.1f, -0.1f, 0.9f}}));
    // A box of such faces that reaches behind the eye may cover anything.
    const Box near{{-0.1f, -0.1f, -0.2f}, {0.1f, 0.1f, 0.3f}};
    buffer.Open(near.lo.data(), near.hi.data());
    EXPECT_FALSE(Hides({{-0.4f, -0.4f, 0.6f}, {-0.1f, -0.1f, 0.9f}}));
}

TEST_F(OcclusionTest, AHoleInTheWallHidesNothingBehindIt) {
    // A frame of eight triangles around the square -0.1..0.1.
    const float o = 0.5f, i = 0.1f, z = 0.5f;
    AddSheet({{-o, -o, z}, {o, -o, z}, {o, o, z}, {-o, o, z}, {-i, -i, z}, {i, -i, z}, {i, i, z}, {-i, i, z}},
             {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}});
    EXPECT_FALSE(Hides({{-0.05f, -0.05f, 0.6f}, {0.05f, 0.05f, 0.9f}}));
    EXPECT_FALSE(Hides(kBehind));
    EXPECT_TRUE(Hides({{-0.45f, 0.3f, 0.6f}, {0.45f, 0.45f, 0.9f}}));
}

TEST_F(OcclusionTest, OnlyTrianglesSurelyDrawnWholeMakeOccluders) {
    auto v = [&](float x, float y, float z) { return buffer.Project(x, y, z); };
    const OcclusionVertex a = v(-0.5f, -0.5f, 0.5f), b = v(0.5f, -0.5f, 0.5f), c = v(0.5f, 0.5f, 0.5f);
    const OcclusionVertex near = v(0.5f, 0.5f, -0.1f), far = v(0.5f, 0.5f, 1.1f), thin = v(0.0f, -0.5f, 0.5f);
    const OcclusionVertex* const ccw[3] = {&a, &b, &c};
    const OcclusionVertex* const cw[3] = {&a, &c, &b};
    const OcclusionVertex* const clippedNear[3] = {&a, &b, &near};
    const OcclusionVertex* const clippedFar[3] = {&a, &b, &far};
    const OcclusionVertex* const flat[3] = {&a, &thin, &b};
    EXPECT_TRUE(OcclusionBuffer::Drawable(ccw, 0));
    EXPECT_TRUE(OcclusionBuffer::Drawable(ccw, 1));
    EXPECT_FALSE(OcclusionBuffer::Drawable(ccw, -1));
    EXPECT_TRUE(OcclusionBuffer::Drawable(cw, -1));
    EXPECT_FALSE(OcclusionBuffer::Drawable(clippedNear, 0));
    EXPECT_FALSE(OcclusionBuffer::Drawable(clippedFar, 0));
    EXPECT_FALSE(OcclusionBuffer::Drawable(flat, 0));
    // Across edge a-c: a fourth corner on the far side lies beside, one on the near
    // side folds back over the triangle.
    const OcclusionVertex beside = v(-0.5f, 0.5f, 0.5f), folded = v(0.4f, -0.2f, 0.5f);
    const OcclusionVertex* const abc[3] = {&a, &b, &c};
    EXPECT_TRUE(OcclusionBuffer::SideBySide(abc, 2, beside));
    EXPECT_FALSE(OcclusionBuffer::SideBySide(abc, 2, folded));
}

}   // namespace
