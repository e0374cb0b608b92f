// Ray-mesh queries: the tree path must give exactly the brute-force answers.
#include <gtest/gtest.h>
#include <random>
#include "platform/gfx/mesh.h"

namespace {

void AddTriangle(Mesh& m, Vector3 a, Vector3 b, Vector3 c) {
    const uint16_t base = static_cast<uint16_t>(m.vertices.size());
    for (const Vector3& p : {a, b, c}) m.vertices.push_back({p.x, p.y, p.z, 0, 0, 0, 0, 0});
    for (int k = 0; k < 3; ++k) m.indices.push_back(uint16_t(base + k));
    m.attributes.push_back(0);
}

// A grid floor of shared vertices (exact edge and vertex hits for rays on the grid
// lines), random triangles, and copies of some faces at the same place (exact ties).
MeshPtr TestMesh(std::mt19937& rng) {
    auto mp = std::make_shared<Mesh>();
    Mesh& m = *mp;
    const int n = 12;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) m.vertices.push_back({float(x), 0, float(z), 0, 1, 0, 0, 0});
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const uint16_t i = uint16_t(z * (n + 1) + x);
            for (uint16_t v : {i, uint16_t(i + n + 1), uint16_t(i + 1), uint16_t(i + 1), uint16_t(i + n + 1),
                               uint16_t(i + n + 2)})
                m.indices.push_back(v);
            m.attributes.push_back(0);
            m.attributes.push_back(0);
        }
    std::uniform_real_distribution<float> pos(-2.0f, 14.0f), off(-1.5f, 1.5f);
    for (int t = 0; t < 300; ++t) {
        const Vector3 a{pos(rng), pos(rng) * 0.5f, pos(rng)};
        AddTriangle(m, a, {a.x + off(rng), a.y + off(rng), a.z + off(rng)},
                    {a.x + off(rng), a.y + off(rng), a.z + off(rng)});
    }
    const size_t faces = m.indices.size() / 3;
    for (size_t f = 0; f < faces; f += 7) {   // duplicates reuse the same vertices
        for (int k = 0; k < 3; ++k) m.indices.push_back(m.indices[f * 3 + k]);
        m.attributes.push_back(0);
    }
    return mp;
}

void ExpectSame(const IntersectResult& a, const IntersectResult& b, int ray) {
    ASSERT_EQ(a.hit, b.hit) << "ray " << ray;
    ASSERT_EQ(a.hitCount, b.hitCount) << "ray " << ray;
    if (!a.hit) return;
    ASSERT_EQ(a.faceIndex, b.faceIndex) << "ray " << ray;
    ASSERT_EQ(a.distance, b.distance) << "ray " << ray;
    ASSERT_EQ(a.u, b.u) << "ray " << ray;
    ASSERT_EQ(a.v, b.v) << "ray " << ray;
}

TEST(Intersect, TreeAgreesWithBruteForceOnRandomAndGridRays) {
    std::mt19937 rng(1234);
    const MeshPtr mp = TestMesh(rng);
    const Mesh& m = *mp;
    std::uniform_real_distribution<float> pos(-4.0f, 16.0f), dir(-3.0f, 3.0f);
    std::uniform_int_distribution<int> cell(0, 12);
    int hits = 0, ties = 0;
    for (int ray = 0; ray < 4000; ++ray) {
        Vector3 o{pos(rng), pos(rng) * 0.5f, pos(rng)}, d{dir(rng), dir(rng), dir(rng)};
        if (ray % 4 == 1) {   // straight down onto grid vertices and edges
            o = {float(cell(rng)) + (ray % 8 == 1 ? 0.5f : 0.0f), 5.0f, float(cell(rng))};
            d = {0, -2.0f, 0};
        } else if (ray % 4 == 2) {   // axis-aligned, zero direction components
            d = {0, 0, ray % 3 ? 1.0f : -1.0f};
        }
        const IntersectResult fast = Intersect(m, o, d), slow = IntersectBruteForce(m, o, d);
        ExpectSame(fast, slow, ray);
        hits += slow.hit;
        ties += slow.hitCount > 1 && ray % 4 == 1;
    }
    EXPECT_GT(hits, 1000);   // the rays really do meet the mesh
    EXPECT_GT(ties, 100);    // and many meet shared edges, vertices or duplicates
}

TEST(Intersect, NearestHitDistanceIsTheRayParameter) {
    Mesh m;
    // Two squares across the z axis at z = 5 and z = 3, each as two triangles.
    for (float z : {5.0f, 3.0f}) {
        AddTriangle(m, {-1, -1, z}, {-1, 1, z}, {1, 1, z});
        AddTriangle(m, {-1, -1, z}, {1, 1, z}, {1, -1, z});
    }
    IntersectResult r = Intersect(m, {0.5f, -0.25f, 0}, {0, 0, 2});
    ASSERT_TRUE(r.hit);
    EXPECT_EQ(r.faceIndex, 3u);
    EXPECT_FLOAT_EQ(r.distance, 1.5f);   // 3 units at 2 per unit of the parameter
    EXPECT_EQ(r.hitCount, 2u);
    // Barycentric: hit = a + u (b - a) + v (c - a) on face 3 = (-1,-1,3) (1,1,3) (1,-1,3).
    EXPECT_NEAR(-1 + r.u * 2 + r.v * 2, 0.5f, 1e-6);
    EXPECT_NEAR(-1 + r.u * 2, -0.25f, 1e-6);

    // From the far side (back faces count), and nothing behind the origin.
    r = Intersect(m, {0.5f, -0.25f, 10}, {0, 0, -1});
    EXPECT_EQ(r.faceIndex, 1u);
    EXPECT_FLOAT_EQ(r.distance, 5.0f);
    r = Intersect(m, {0.5f, -0.25f, 4}, {0, 0, 1});
    EXPECT_EQ(r.hitCount, 1u);
    EXPECT_EQ(r.faceIndex, 1u);
    EXPECT_FALSE(Intersect(m, {0.5f, -0.25f, 6}, {0, 0, 1}).hit);
    EXPECT_FALSE(Intersect(m, {0, 0, 0}, {0, 0, 0}).hit);
    EXPECT_FALSE(Intersect(m, {0, 0, 0}, {0, 0, NAN}).hit);
}

TEST(Intersect, ExactTieGoesToTheLowerFace) {
    Mesh m;
    for (int i = 0; i < 80; ++i)   // enough faces for the tree; the same square 40 times
        AddTriangle(m, {-1, -1, 2}, {i % 2 ? 1.0f : -1.0f, 1, 2}, {1, i % 2 ? -1.0f : 1.0f, 2});
    for (const IntersectResult& r :
         {Intersect(m, {0.2f, 0.1f, 0}, {0, 0, 1}), IntersectBruteForce(m, {0.2f, 0.1f, 0}, {0, 0, 1})}) {
        EXPECT_EQ(r.faceIndex, 1u);   // (0.2, 0.1) lies in the odd-numbered halves
        EXPECT_EQ(r.hitCount, 40u);
    }
    // On the shared diagonal both halves are hit at the same distance.
    const IntersectResult diag = Intersect(m, {0.3f, 0.3f, 0}, {0, 0, 1});
    EXPECT_EQ(diag.faceIndex, 0u);
    EXPECT_EQ(diag.hitCount, 80u);
}

TEST(Intersect, RewrittenVerticesAreSeenByTheNextQuery) {
    std::mt19937 rng(99);
    MeshPtr mp = TestMesh(rng);
    Mesh& m = *mp;
    const Vector3 o{6.5f, 5, 6.5f}, down{0, -1, 0};
    const IntersectResult before = Intersect(m, o, down);
    ASSERT_TRUE(before.hit);
    std::vector<MeshVertex> moved = m.vertices;
    for (int frame = 1; frame <= 40; ++frame) {
        // Lower everything each "frame"; between frames several queries run, so both
        // the face-by-face path and the rebuilt tree are used.
        for (MeshVertex& v : moved) v.y -= 1.0f;
        ASSERT_TRUE(m.WriteVertices(moved.data(), 0, moved.size() * sizeof(MeshVertex)));
        for (int q = 0; q < (frame % 2 ? 3 : 40); ++q) {
            const IntersectResult fast = Intersect(m, o, down), slow = IntersectBruteForce(m, o, down);
            ExpectSame(fast, slow, frame);
        }
    }
    const IntersectResult after = Intersect(m, o, down);
    EXPECT_EQ(after.faceIndex, before.faceIndex);
    EXPECT_NEAR(after.distance, before.distance + 40.0f, 1e-3);
}

}   // namespace
