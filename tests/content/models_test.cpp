// The player's body, the tracer, the weapons and the enemies with their keyframes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "content_helpers.h"

using namespace content_test;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A material with an empty texture name is passed over. The check is an EXPECT, so one run reports
// every missing texture of a mesh.
void ExpectTexturesExist(const LoadedMesh& m, const std::string& file) {
    for (const XMaterial& mat : m.materials) {
        if (!mat.textureFilename.empty()) {
            EXPECT_TRUE(FileExists(Dist() + "Textures/Caverne/" + mat.textureFilename))
                << file << ": " << mat.textureFilename;
        }
    }
}

// Every edge (matched by position) is shared by exactly two faces.
bool ClosedByPosition(const Mesh& m) {
    // Positions are rounded to a thousandth, so 1.2344 becomes 1234. Vertices that share a place
    // but differ in normal or texture coordinates therefore get the same key, and a seam between
    // them does not count as a hole.
    auto key = [&](uint16_t i) {
        const MeshVertex& v = m.vertices[i];
        return std::make_tuple(std::lround(v.x * 1000), std::lround(v.y * 1000), std::lround(v.z * 1000));
    };
    std::map<std::pair<std::tuple<long, long, long>, std::tuple<long, long, long>>, int> uses;
    for (size_t f = 0; f + 2 < m.indices.size(); f += 3)
        for (int e = 0; e < 3; ++e) {
            // The modulo closes the triangle: for e = 2 the second corner is index 0 again.
            auto a = key(m.indices[f + e]), b = key(m.indices[f + (e + 1) % 3]);
            // The smaller key goes first, so an edge walked from a to b and one walked from b to a
            // add to the same count.
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    // A count of 1 is an open border, and 3 or more means that several sheets meet in one edge. A
    // mesh without triangles has no edges and passes, so callers need another check that there is
    // geometry.
    for (const auto& [edge, n] : uses)
        if (n != 2) return false;
    return true;
}

TEST(ContentObjects, BodyIsClosedStandsOnTheOriginAndIsHitFromEverySide) {
    LoadedMesh me = LoadSorted("Meshes/Obj/Me.x");
    ExpectTexturesExist(me, "Me.x");
    EXPECT_TRUE(ClosedByPosition(*me.mesh));
    // The start values lie outside any sensible model. With no vertices they would stay, and the
    // height checks below would fail.
    float minY = 1e9f, maxY = -1e9f;
    for (const MeshVertex& v : me.mesh->vertices) {
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    EXPECT_NEAR(minY, 0.0f, 0.01f);
    EXPECT_GT(maxY, 205.0f);
    EXPECT_LT(maxY, 240.0f);
    for (float y : {120.0f, 200.0f})
        for (int d = 0; d < 16; ++d) {
            // Sixteen steps of 22.5 degrees make the full circle. For d = 4 the ray starts near x
            // = 0, z = 400 and runs along -z.
            double a = d * kPi / 8;
            float ox = float(std::cos(a) * 400), oz = float(std::sin(a) * 400);
            // The start point lies 400 from the y axis, so dividing by -400 gives a horizontal
            // direction of length one that points back at the axis.
            IntersectResult h = Ray(*me.mesh, ox, y, oz, -ox / 400, 0, -oz / 400);
            EXPECT_TRUE(h.hit) << "height " << y << " direction " << d;
        }
}

TEST(ContentObjects, TracerIsSmallAndEmissive) {
    LoadedMesh b = LoadSorted("Meshes/Obj/Bullet.x");
    // Without vertices the loop below would check nothing and pass.
    ASSERT_GT(b.mesh->GetNumVertices(), 0u);
    for (const MeshVertex& v : b.mesh->vertices) {
        EXPECT_LT(std::fabs(v.x), 5.0f);
        EXPECT_LT(std::fabs(v.y), 5.0f);
        EXPECT_LT(std::fabs(v.z), 5.0f);
    }
    // This has to stop the test, because materials[0] is read next.
    ASSERT_EQ(b.materials.size(), 1u);
    EXPECT_GT(b.materials[0].material.emissive.r, 0.5f);
}

TEST(ContentWeapons, RecoilPoseMatchesRestPoseAndEverythingIsInView) {
    const std::pair<const char*, const char*> kinds[] = {{"ShotgunR.x", "Shotgun2R.x"},
                                                         {"ThompsonR.x", "Thompson2R.x"}};
    for (auto [restFile, recoilFile] : kinds) {
        LoadedMesh rest = LoadSorted(std::string("Meshes/Armi/") + restFile);
        LoadedMesh recoil = LoadSorted(std::string("Meshes/Armi/") + recoilFile);
        ExpectTexturesExist(rest, restFile);
        // Both this and the index check must stop the test: the loop reads the two vertex lists
        // with one index, and vertex i has to be the same corner in both poses.
        ASSERT_EQ(rest.mesh->GetNumVertices(), recoil.mesh->GetNumVertices()) << restFile;
        ASSERT_EQ(rest.mesh->indices, recoil.mesh->indices) << restFile;
        double sumRestY = 0, sumRestZ = 0, sumRecY = 0, sumRecZ = 0;
        float muzzleZ = 0;
        const MeshVertex* muzzle = nullptr;
        for (size_t i = 0; i < rest.mesh->vertices.size(); ++i) {
            const MeshVertex &a = rest.mesh->vertices[i], &b = recoil.mesh->vertices[i];
            // Beyond the near plane, to the right (-x while facing -z) and below the eye.
            EXPECT_LT(a.z, -1.0f) << restFile;
            EXPECT_LT(b.z, -1.0f) << recoilFile;
            EXPECT_LT(a.x, 0.0f) << restFile;
            EXPECT_LT(a.y, 0.0f) << restFile;
            // Moved as one rigid piece: no vertex jumps far.
            EXPECT_LT(std::hypot(a.x - b.x, a.y - b.y, a.z - b.z), 2.0) << restFile << " vertex " << i;
            // Plain sums are enough to compare the poses, as both have the same number of vertices
            // and the means would order the same way.
            sumRestY += a.y;
            sumRestZ += a.z;
            sumRecY += b.y;
            sumRecZ += b.z;
            // The weapon points along -z, so the smallest z is the muzzle. The search starts at 0
            // with a strict comparison, and a model with no vertex in front of the eye leaves the
            // pointer null.
            if (a.z < muzzleZ) {
                muzzleZ = a.z;
                muzzle = &a;
            }
        }
        // The view faces -z, so a larger z is nearer to the eye.
        EXPECT_GT(sumRecZ, sumRestZ) << "recoil moves back";
        EXPECT_GT(sumRecY, sumRestY) << "recoil moves up";
        // The muzzle end shows inside the 80-degree lens (tan 40 = 0.839).
        ASSERT_NE(muzzle, nullptr);
        // x / z is the tangent of the angle off the view axis. A muzzle at x = -12, z = -30 gives
        // 0.4; the limit of 0.6 is about 31 degrees and leaves a margin inside the lens.
        EXPECT_LT(std::fabs(muzzle->x / muzzle->z), 0.6f);
        EXPECT_LT(std::fabs(muzzle->y / muzzle->z), 0.6f);
    }
}

struct Kind {
    const char* mesh;
    const char* avf;
    // Counted in records, not frames. For 894 at most 893 records may come from the file, and with
    // 4 frames that allows 223 records a frame, or 222 vertices.
    size_t capacity;
    size_t minFrames;
    // Chooses the height check for frame 0: the middle of the body near 200, or the feet near 0.
    bool floating;
};
const Kind kKinds[] = {
    {"Uriel1.x", "Uriel.avf", 3584, 9, false},
    {"Head2.x", "Head.avf", 894, 4, true},
    {"Bones1.x", "Bones.avf", 5152, 10, false},
};

TEST(ContentEnemies, KeyframesAreWholeFramesWithinCapacity) {
    for (const Kind& k : kKinds) {
        LoadedMesh m = LoadSorted(std::string("Meshes/Enemy/") + k.mesh);
        ExpectTexturesExist(m, k.mesh);
        std::vector<MeshVertex> rec = ReadAvf(Dist() + "Meshes/Enemy/" + k.avf);
        // Each frame holds one record per vertex and one extra at its end, so frame f starts at f
        // * stride.
        size_t n = m.mesh->GetNumVertices(), stride = n + 1;
        ASSERT_GT(n, 0u);
        // The frame arithmetic below holds only when the records divide evenly, so a remainder
        // ends the test.
        ASSERT_EQ(rec.size() % stride, 0u) << k.avf;
        size_t frames = rec.size() / stride;
        EXPECT_GE(frames, k.minFrames) << k.avf;
        EXPECT_LE(rec.size() + 1, k.capacity) << k.avf << ": records plus the zero record";
        for (size_t f = 0; f < frames; ++f) {
            const MeshVertex& extra = rec[f * stride + n];
            EXPECT_TRUE(extra.x == 0 && extra.y == 0 && extra.z == 0 && extra.nx == 0 && extra.tu == 0 &&
                        extra.tv == 0)
                << k.avf << " frame " << f;
        }
        // Frame 0 is the pose of the mesh file, vertex for vertex.
        for (size_t i = 0; i < n; ++i) {
            // This also ties the order of the loaded vertices to the order in the keyframe file: a
            // reordering on either side fails here.
            EXPECT_NEAR(rec[i].x, m.mesh->vertices[i].x, 1e-3f);
            EXPECT_NEAR(rec[i].y, m.mesh->vertices[i].y, 1e-3f);
            EXPECT_NEAR(rec[i].z, m.mesh->vertices[i].z, 1e-3f);
            EXPECT_NEAR(rec[i].tu, m.mesh->vertices[i].tu, 1e-3f);
        }
        // Normals stay unit length in every frame.
        for (size_t f = 0; f < frames; ++f)
            for (size_t i = 0; i < n; ++i) {
                const MeshVertex& v = rec[f * stride + i];
                EXPECT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.0f, 1e-3f) << k.avf;
            }
    }
}

// Reads n records from first on, which the caller must keep within rec. Pass the vertex count and
// not the stride, or the zero record at the end of the frame would enter the result.
float MaxY(const std::vector<MeshVertex>& rec, size_t first, size_t n) {
    float m = -1e9f;
    for (size_t i = 0; i < n; ++i) m = std::max(m, rec[first + i].y);
    return m;
}
float MinY(const std::vector<MeshVertex>& rec, size_t first, size_t n) {
    float m = 1e9f;
    for (size_t i = 0; i < n; ++i) m = std::min(m, rec[first + i].y);
    return m;
}

TEST(ContentEnemies, StandOnTheFloorFaceForwardAndDieOntoTheFloor) {
    for (const Kind& k : kKinds) {
        LoadedMesh m = LoadSorted(std::string("Meshes/Enemy/") + k.mesh);
        std::vector<MeshVertex> rec = ReadAvf(Dist() + "Meshes/Enemy/" + k.avf);
        size_t n = m.mesh->GetNumVertices(), stride = n + 1, frames = rec.size() / stride;
        // It must stop the test here, as frames - 1 below would wrap around for zero frames.
        ASSERT_GE(frames, k.minFrames);
        if (k.floating) {
            // The middle of the extent, not the mean of the vertices: from 170 to 240 it is 205,
            // inside the allowed 160 to 240.
            float mid = 0.5f * (MinY(rec, 0, n) + MaxY(rec, 0, n));
            EXPECT_NEAR(mid, 200.0f, 40.0f) << k.mesh;
        } else {
            EXPECT_NEAR(MinY(rec, 0, n), 0.0f, 6.0f) << k.mesh;
            EXPECT_GT(MaxY(rec, 0, n), 190.0f) << k.mesh;
        }
        size_t last = frames - 1;
        EXPECT_LT(MaxY(rec, last * stride, n), 110.0f) << k.mesh << ": the last death frame lies low";
        EXPECT_GT(MinY(rec, last * stride, n), -10.0f) << k.mesh << ": not sunk into the floor";
        // Centred: the mean position lies near the y axis.
        double sx = 0, sz = 0;
        // Only frame 0 is averaged, which starts at record 0.
        for (size_t i = 0; i < n; ++i) {
            sx += rec[i].x;
            sz += rec[i].z;
        }
        EXPECT_LT(std::fabs(sx / n), 20.0) << k.mesh;
        EXPECT_LT(std::fabs(sz / n), 5.0) << k.mesh;
    }
}

TEST(ContentEnemies, MeshesAreClosedAndSilhouettesStayUnder2000Edges) {
    const Vector3 light{8500, 1500, 5500};
    for (const Kind& k : kKinds) {
        LoadedMesh m = LoadSorted(std::string("Meshes/Enemy/") + k.mesh);
        // Closed by vertex index: the shadow kernel matches edges by index.
        std::map<std::pair<int, int>, int> uses;
        const std::vector<uint16_t>& idx = m.mesh->indices;
        for (size_t f = 0; f + 2 < idx.size(); f += 3)
            for (int e = 0; e < 3; ++e) {
                // Unlike ClosedByPosition, two vertices at one place stay distinct here, so a
                // split seam shows up as edges with a count of 1.
                int a = idx[f + e], b = idx[f + (e + 1) % 3];
                ++uses[{std::min(a, b), std::max(a, b)}];
            }
        for (const auto& [edge, count] : uses)
            EXPECT_EQ(count, 2) << k.mesh << " edge " << edge.first << "-" << edge.second;
        std::vector<MeshVertex> rec = ReadAvf(Dist() + "Meshes/Enemy/" + k.avf);
        size_t n = m.mesh->GetNumVertices(), stride = n + 1;
        for (size_t f = 0; f < rec.size() / stride; ++f) {
            // The extra record is left out, so the mesh indices address the copy just as they
            // address the mesh vertices.
            std::vector<MeshVertex> frame(rec.begin() + f * stride, rec.begin() + f * stride + n);
            size_t edges = SilhouetteEdges(frame, idx, light);
            // A closed body lit from outside has an outline, so zero edges would mean that nothing
            // was found.
            EXPECT_GT(edges, 0u);
            EXPECT_LT(edges, 2000u) << k.mesh << " frame " << f;
        }
    }
}

}   // namespace
