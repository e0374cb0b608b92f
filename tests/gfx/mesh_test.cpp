// Mesh operations: buffer copies, clone, attribute sort, adjacency, subset drawing.
#include <gtest/gtest.h>
#include <cstring>
#include "platform/gfx/mesh.h"
#include "platform/gfx/recording_device.h"

namespace {

// A strip of `faces` triangles along x, face f on material attribs[f].
MeshPtr Strip(const std::vector<uint32_t>& attribs) {
    auto m = std::make_shared<Mesh>();
    const size_t faces = attribs.size();
    for (size_t i = 0; i < faces + 2; ++i) m->vertices.push_back({float(i / 2), float(i % 2), 0, 0, 0, -1, 0, 0});
    for (size_t f = 0; f < faces; ++f) {
        m->indices.push_back(uint16_t(f));
        m->indices.push_back(uint16_t(f + 1));
        m->indices.push_back(uint16_t(f + 2));
    }
    m->attributes = attribs;
    return m;
}

TEST(Mesh, BufferCopiesAreBoundsChecked) {
    MeshPtr m = Strip({0, 0});
    ASSERT_EQ(m->GetNumVertices(), 4u);
    std::vector<MeshVertex> out(4);
    EXPECT_TRUE(m->ReadVertices(out.data(), 0, 4 * sizeof(MeshVertex)));
    EXPECT_FLOAT_EQ(out[3].y, 1.0f);

    MeshVertex v{7, 8, 9, 0, 1, 0, 0.5f, 0.5f};
    const uint64_t version = m->vertexVersion;
    EXPECT_TRUE(m->WriteVertices(&v, 2 * sizeof(MeshVertex), sizeof v));
    EXPECT_FLOAT_EQ(m->vertices[2].z, 9.0f);
    EXPECT_GT(m->vertexVersion, version);   // the ray tree and GPU copy must notice

    // Past the end, overlapping the end, and offsets that would wrap: nothing copied.
    char guard[64];
    std::memset(guard, 0x5A, sizeof guard);
    EXPECT_FALSE(m->ReadVertices(guard, 4 * sizeof(MeshVertex), 1));
    EXPECT_FALSE(m->ReadVertices(guard, 100, 32));
    EXPECT_FALSE(m->ReadVertices(guard, SIZE_MAX - 4, 8));
    EXPECT_FALSE(m->WriteVertices(guard, 3 * sizeof(MeshVertex) + 1, sizeof(MeshVertex)));
    EXPECT_FALSE(m->ReadIndices(guard, 10, 4));   // 12 bytes of indices
    EXPECT_EQ(guard[0], 0x5A);

    uint16_t idx[6];
    EXPECT_TRUE(m->ReadIndices(idx, 0, sizeof idx));
    EXPECT_EQ(idx[5], 3);
}

TEST(Mesh, CloneIsIndependent) {
    RecordingDevice dev;
    MeshPtr m = Strip({0, 1});
    m->device = &dev;
    MeshPtr c = m->Clone();
    EXPECT_EQ(c->device, &dev);
    c->vertices[0].x = 42;
    c->indices[0] = 2;
    EXPECT_FLOAT_EQ(m->vertices[0].x, 0.0f);
    EXPECT_EQ(m->indices[0], 0);
    EXPECT_EQ(c->attributes, m->attributes);
}

TEST(Mesh, AttributeSortIsStableAndCarriesAdjacency) {
    RecordingDevice dev;
    MeshPtr m = Strip({2, 0, 2, 1, 0});
    m->device = &dev;
    const std::vector<uint32_t> adjacency = ComputeAdjacency(*m);
    std::vector<uint32_t> adjOut, remap;
    MeshPtr s = m->OptimizeAttrSort(adjacency, &adjOut, &remap);

    EXPECT_EQ(remap, (std::vector<uint32_t>{1, 4, 3, 0, 2}));   // stable within a material
    EXPECT_EQ(s->attributes, (std::vector<uint32_t>{0, 0, 1, 2, 2}));
    EXPECT_EQ(s->device, &dev);
    EXPECT_EQ(s->vertices.size(), m->vertices.size());   // vertex order is kept
    for (uint32_t nf = 0; nf < 5; ++nf)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(s->indices[nf * 3 + k], m->indices[remap[nf] * 3 + k]);

    ASSERT_EQ(s->attributeTable.size(), 3u);
    const AttributeRange& r0 = s->attributeTable[0];
    EXPECT_EQ(r0.attribId, 0u);
    EXPECT_EQ(r0.faceStart, 0u);
    EXPECT_EQ(r0.faceCount, 2u);
    EXPECT_EQ(r0.vertexStart, 1u);   // faces 1 and 4 use vertices 1..6
    EXPECT_EQ(r0.vertexCount, 6u);
    EXPECT_EQ(s->FindAttributeRange(2)->faceStart, 3u);
    EXPECT_EQ(s->FindAttributeRange(7), nullptr);

    // The adjacency is the same graph in the new numbering.
    ASSERT_EQ(adjOut.size(), 15u);
    std::vector<uint32_t> newOf(5);
    for (uint32_t nf = 0; nf < 5; ++nf) newOf[remap[nf]] = nf;
    for (uint32_t nf = 0; nf < 5; ++nf)
        for (int k = 0; k < 3; ++k) {
            const uint32_t old = adjacency[remap[nf] * 3 + k];
            EXPECT_EQ(adjOut[nf * 3 + k], old == kNoAdjacentFace ? kNoAdjacentFace : newOf[old]);
        }

    // Adjacency of another mesh (too short, naming faces this one lacks) is read as
    // "no neighbour", never past its end.
    MeshPtr t = m->OptimizeAttrSort({9, 9, 9, 0}, &adjOut, nullptr);
    EXPECT_EQ(adjOut.size(), 15u);
    EXPECT_EQ(adjOut[0], 3u);                        // old face 1 -> old face 0, now face 3
    EXPECT_EQ(adjOut[3 * 3 + 0], kNoAdjacentFace);   // old face 0 named face 9

    // Drawing goes through the device, one subset at a time.
    dev.ClearLog();
    s->DrawSubset(1);
    EXPECT_EQ(dev.log, (std::vector<std::string>{"DrawSubset 1"}));
}

TEST(Mesh, AdjacencyMatchesEdgesByPosition) {
    // Two triangles sharing an edge but not vertex numbers (a texture seam).
    Mesh m;
    m.vertices = {{0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0},     {0, 1, 0, 0, 0, 0, 0, 0},
                  {1, 0, 0, 0, 0, 0, 1, 1}, {-0.0f, 1, 0, 0, 0, 0, 1, 1}, {1, 1, 0, 0, 0, 0, 0, 0}};
    m.indices = {0, 1, 2, 3, 5, 4};
    m.attributes = {0, 0};
    EXPECT_EQ(ComputeAdjacency(m),
              (std::vector<uint32_t>{kNoAdjacentFace, 1, kNoAdjacentFace, kNoAdjacentFace, kNoAdjacentFace, 0}));
}

}   // namespace
