// GetDatiOmbra and Shadow, called through the game's binding; Shadow is held to
// the plain linear edge search byte for byte.
#include <gtest/gtest.h>
#include <utility>
#include "tests/kernels/kernel_support.h"

namespace {

using kt::Bits;
using kt::SameBytes;
using kt::ShadowBuffers;
using kt::TestMesh;

class ShadowKernels : public ::testing::Test {
protected:
    KernelLibraries lib{kt::DistFolder()};

    void Gather(const TestMesh& m, ShadowBuffers& b) {
        lib.GetDatiOmbra(m.vertices.data(), m.Triangles(), b.corner0.data(), b.corner1.data(), b.corner2.data(),
                         m.index0.data(), m.index1.data(), m.index2.data());
    }

    // The game's call: corner0, corner1, corner2 as cornerA, cornerB, cornerC.
    void Run(const TestMesh& m, const Vector3& light, ShadowBuffers& b) {
        lib.Shadow(m.vertices.data(), &light, m.Triangles(), b.volume.data(), b.edges.data(), m.index0.data(),
                   m.index1.data(), m.index2.data(), b.corner0.data(), b.corner1.data(), b.corner2.data(),
                   &b.edgeCount);
    }

    static void RunReference(const TestMesh& m, const Vector3& light, ShadowBuffers& b) {
        kt::ReferenceShadow(m.vertices.data(), light, m.Triangles(), b.volume.data(), b.edges.data(),
                            m.index0.data(), m.index1.data(), m.index2.data(), b.corner0.data(), b.corner1.data(),
                            b.corner2.data(), &b.edgeCount);
    }
};

MeshVertex At(float x, float y, float z) { return {x, y, z, 0, 0, 0, 0, 0}; }

// A unit square in the z = 0 plane, split along (1, 2). Both triangles face
// away from a light along -z in the kernel's reversed sense.
TestMesh Square(std::initializer_list<std::array<int32_t, 3>> triangles) {
    TestMesh m;
    m.vertices = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0), At(1, 1, 0)};
    for (const auto& t : triangles) m.Add(t[0], t[1], t[2]);
    return m;
}

std::vector<std::pair<int32_t, int32_t>> EdgesOf(const ShadowBuffers& b) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t k = 0; k < b.edgeCount; ++k) out.emplace_back(b.edges[2 * k], b.edges[2 * k + 1]);
    return out;
}

TEST_F(ShadowKernels, GetDatiOmbraCopiesCornerPositionsBitForBit) {
    TestMesh m = Square({{0, 1, 2}, {2, 1, 3}});
    m.vertices[3].y = kt::FromBits(0x7FA12345);   // NaN payloads survive
    m.vertices[1].x = -0.0f;
    ShadowBuffers b(m, 0);
    const ShadowBuffers untouched = b;

    for (int32_t count : {0, -1}) {
        lib.GetDatiOmbra(m.vertices.data(), count, b.corner0.data(), b.corner1.data(), b.corner2.data(),
                         m.index0.data(), m.index1.data(), m.index2.data());
        EXPECT_TRUE(SameBytes(b.corner0, untouched.corner0) && SameBytes(b.corner1, untouched.corner1) &&
                    SameBytes(b.corner2, untouched.corner2))
            << "count " << count << " wrote corners";
    }

    for (auto* c : {&b.corner0, &b.corner1, &b.corner2}) c->assign(c->size(), Vector3{9, 9, 9});
    Gather(m, b);
    const std::vector<int32_t>* idx[] = {&m.index0, &m.index1, &m.index2};
    const std::vector<Vector3>* out[] = {&b.corner0, &b.corner1, &b.corner2};
    for (int c = 0; c < 3; ++c)
        for (int32_t t = 0; t < m.Triangles(); ++t)
            EXPECT_EQ(std::memcmp(&(*out[c])[t], &m.vertices[(*idx[c])[t]].x, 12), 0)
                << "corner" << c << " of " << t;
}

struct ShadowCase {
    const char* name;
    std::vector<std::array<int32_t, 3>> triangles;
    Vector3 light;
    std::vector<std::pair<int32_t, int32_t>> before;   // list handed in
    std::vector<std::pair<int32_t, int32_t>> after;
};

TEST_F(ShadowKernels, SelectsAndCollectsSilhouetteEdges) {
    const Vector3 away{0, 0, -1}, toward{0, 0, 1}, edgeOn{1, 1, 0};
    const ShadowCase cases[] = {
        {"one triangle", {{0, 1, 2}}, away, {}, {{0, 1}, {1, 2}, {2, 0}}},
        {"facing the light", {{0, 1, 2}}, toward, {}, {}},
        // (2,1) finds (1,2), which takes the last entry (2,0); then (1,3), (3,2) are appended.
        {"shared edge", {{0, 1, 2}, {2, 1, 3}}, away, {}, {{0, 1}, {2, 0}, {1, 3}, {3, 2}}},
        {"edge-on counts as selected", {{0, 1, 2}}, edgeOn, {}, {{0, 1}, {1, 2}, {2, 0}}},
        // A list left by an earlier call: appended to, and its edges can be removed.
        {"list not reset", {{0, 1, 2}}, away, {{3, 1}, {1, 0}, {2, 3}}, {{3, 1}, {2, 3}, {1, 2}, {2, 0}}},
        // With an edge twice in the list, the first one found from entry 0 is the one removed.
        {"repeated edge handed in", {{0, 1, 2}}, away, {{2, 1}, {1, 0}, {1, 2}}, {{1, 2}, {2, 0}}},
        {"same triangle twice cancels", {{0, 1, 2}, {1, 2, 0}}, away, {}, {}},
    };
    for (const ShadowCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestMesh m;
        m.vertices = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0), At(1, 1, 0)};
        for (const auto& t : c.triangles) m.Add(t[0], t[1], t[2]);
        ShadowBuffers b(m, c.before.size());
        for (size_t k = 0; k < c.before.size(); ++k) {
            b.edges[2 * k] = c.before[k].first;
            b.edges[2 * k + 1] = c.before[k].second;
        }
        b.edgeCount = int32_t(c.before.size());
        Gather(m, b);
        Run(m, c.light, b);
        EXPECT_EQ(EdgesOf(b), c.after);
    }
}

TEST_F(ShadowKernels, VolumeIsTwoTrianglesPerEdgeReachingAlongMinusLight) {
    TestMesh m = Square({{0, 1, 2}});
    m.vertices[0] = At(0.1f, 0.2f, 0.3f);
    const Vector3 light{0.25f, -0.5f, -3.0f};
    ShadowBuffers b(m, 1);   // one spare edge of room, to see that nothing is written there
    Gather(m, b);
    Run(m, light, b);
    ASSERT_EQ(b.edgeCount, 3);
    const auto sub = [&](const MeshVertex& v) { return Vector3{v.x - light.x, v.y - light.y, v.z - light.z}; };
    const auto pos = [&](const MeshVertex& v) { return Vector3{v.x, v.y, v.z}; };
    for (int k = 0; k < 3; ++k) {
        const MeshVertex& A = m.vertices[b.edges[2 * k]];
        const MeshVertex& B = m.vertices[b.edges[2 * k + 1]];
        const Vector3 want[6] = {pos(A), pos(B), sub(A), pos(B), sub(B), sub(A)};
        EXPECT_EQ(std::memcmp(&b.volume[6 * k], want, sizeof want), 0) << "edge " << k;
    }
    EXPECT_EQ(Bits(b.volume[18].x), 0x7FC0BEEFu) << "wrote past 6 x edgeCount vectors";
}

TEST_F(ShadowKernels, NaNFacingTestDoesNotSelect) {
    TestMesh m = Square({{0, 1, 2}, {2, 1, 3}});
    m.vertices[3].x = std::nanf("");
    ShadowBuffers b(m, 0);
    Gather(m, b);
    Run(m, {0, 0, -1}, b);
    EXPECT_EQ(EdgesOf(b), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 2}, {2, 0}}));
}

// --- byte for byte against the plain search on large inputs -------------------------

// Runs both on copies of the same buffers and compares every byte of the edge
// list (past the live entries too) and of the volume.
void ExpectSameAsReference(KernelLibraries& lib, const TestMesh& m, const Vector3& light, ShadowBuffers& fast) {
    ShadowBuffers slow = fast;
    lib.Shadow(m.vertices.data(), &light, m.Triangles(), fast.volume.data(), fast.edges.data(), m.index0.data(),
               m.index1.data(), m.index2.data(), fast.corner0.data(), fast.corner1.data(), fast.corner2.data(),
               &fast.edgeCount);
    kt::ReferenceShadow(m.vertices.data(), light, m.Triangles(), slow.volume.data(), slow.edges.data(),
                        m.index0.data(), m.index1.data(), m.index2.data(), slow.corner0.data(),
                        slow.corner1.data(), slow.corner2.data(), &slow.edgeCount);
    ASSERT_EQ(fast.edgeCount, slow.edgeCount);
    ASSERT_TRUE(SameBytes(fast.edges, slow.edges)) << "edge lists differ";
    ASSERT_TRUE(SameBytes(fast.volume, slow.volume)) << "volumes differ";
}

Vector3 RandomLight(std::mt19937& rng) {
    std::normal_distribution<float> d(0.0f, 1.0f);
    std::uniform_real_distribution<float> len(50.0f, 2000.0f);
    Vector3 v{d(rng), d(rng), d(rng)};
    const float s = len(rng) / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x * s, v.y * s, v.z * s};
}

TEST_F(ShadowKernels, MatchesPlainSearchOnClosedMeshes) {
    struct MeshCase {
        const char* name;
        TestMesh mesh;
    };
    const TestMesh torus = kt::BumpyTorus(40, 30, 1);   // 2,400 triangles
    const TestMesh big = kt::BumpyTorus(100, 60, 2);    // 12,000 triangles
    const MeshCase meshes[] = {
        {"torus in mesh order", torus},
        {"torus shuffled", kt::Shuffled(torus, 3)},
        {"large torus shuffled", kt::Shuffled(big, 4)},
    };
    std::mt19937 rng(99);
    for (const MeshCase& c : meshes) {
        for (int trial = 0; trial < 4; ++trial) {
            SCOPED_TRACE(::testing::Message() << c.name << ", light " << trial);
            const Vector3 light = RandomLight(rng);
            // Room for a second call's list on top of the first, as a caller that forgets the reset gives.
            ShadowBuffers b(c.mesh, 3 * c.mesh.index0.size());
            Gather(c.mesh, b);
            ExpectSameAsReference(lib, c.mesh, light, b);
            EXPECT_GT(b.edgeCount, 0);
            // Second call without resetting edgeCount, another light: appends to and cancels the old list.
            ExpectSameAsReference(lib, c.mesh, RandomLight(rng), b);
        }
    }
}

TEST_F(ShadowKernels, MatchesPlainSearchOnListsTheIndexCannotHold) {
    std::mt19937 rng(5);
    // Random triples over a small vertex pool: degenerate edges (x, x), repeats, cancellations.
    TestMesh soup;
    for (int i = 0; i < 64; ++i)
        soup.vertices.push_back(At(float(rng() % 100), float(rng() % 100), float(rng() % 100)));
    for (int t = 0; t < 3000; ++t) soup.Add(int32_t(rng() % 64), int32_t(rng() % 64), int32_t(rng() % 64));

    // Disjoint triangles all facing away: 18,000 live edges, more than the index holds.
    TestMesh scattered;
    for (int t = 0; t < 6000; ++t) {
        const float x = float(t);
        scattered.vertices.insert(scattered.vertices.end(), {At(x, 0, 0), At(x + 1, 0, 0), At(x, 1, 0)});
        scattered.Add(3 * t, 3 * t + 1, 3 * t + 2);
    }

    const TestMesh torus = kt::Shuffled(kt::BumpyTorus(30, 20, 6), 7);

    struct Case {
        const char* name;
        const TestMesh& mesh;
        Vector3 light;
        bool duplicatesHandedIn;
    };
    const Case cases[] = {
        {"random soup", soup, {0.3f, -0.2f, 0.9f}, false},
        {"outgrows the index", scattered, {0, 0, -1}, false},
        {"duplicates handed in", torus, {1, 2, 3}, true},
        {"mostly distinct edges handed in", torus, {-3, 1, 0.5f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t handedIn = 500;
        ShadowBuffers b(c.mesh, handedIn);
        Gather(c.mesh, b);
        // A list of real mesh edges, in either direction, with or without repeats.
        for (size_t k = 0; k < handedIn; ++k) {
            const int32_t t = int32_t(c.duplicatesHandedIn ? rng() % 40 : k);
            const int32_t e[3] = {c.mesh.index0[t], c.mesh.index1[t], c.mesh.index2[t]};
            const int r = int(c.duplicatesHandedIn ? rng() % 3 : 0);
            const bool flip = rng() % 2;
            b.edges[2 * k] = flip ? e[(r + 1) % 3] : e[r];
            b.edges[2 * k + 1] = flip ? e[r] : e[(r + 1) % 3];
        }
        b.edgeCount = int32_t(handedIn);
        ExpectSameAsReference(lib, c.mesh, c.light, b);
    }
}

TEST_F(ShadowKernels, MatchesPlainSearchOnManySmallSoups) {
    // Small inputs get a small index, where probe runs wrap around its end and
    // removals must pull entries back across it.
    std::mt19937 rng(8);
    for (int trial = 0; trial < 2000; ++trial) {
        SCOPED_TRACE(trial);
        TestMesh m;
        const int pool = 3 + int(rng() % 6);
        for (int i = 0; i < pool; ++i)
            m.vertices.push_back(At(float(rng() % 7), float(rng() % 7), float(rng() % 7)));
        const int triangles = 1 + int(rng() % 12);
        for (int t = 0; t < triangles; ++t)
            m.Add(int32_t(rng() % pool), int32_t(rng() % pool), int32_t(rng() % pool));
        ShadowBuffers b(m, 0);
        Gather(m, b);
        std::mt19937 lights(trial);
        ExpectSameAsReference(lib, m, RandomLight(lights), b);
    }
}

}   // namespace
