// Shared by the kernel tests and benchmarks: the built libraries, bit
// comparisons, closed test meshes and the plain edge search that Shadow must
// reproduce byte for byte.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "game/frame/bindings.h"

namespace kt {

inline std::string DistFolder() {
    const char* d = std::getenv("TARNIX_DIST");
    return d ? d : "";
}

inline uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

inline float FromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// Distinct, recognisable bits in every field so a stray write shows.
inline std::vector<MeshVertex> Pattern(size_t count, float base) {
    std::vector<MeshVertex> v(count);
    for (size_t i = 0; i < count; ++i) {
        float* f = &v[i].x;
        for (int k = 0; k < 8; ++k) f[k] = base + float(i) * 10.0f + float(k);
    }
    return v;
}

// A closed, consistently wound torus with bumps: rings x sides vertices and
// 2 x rings x sides triangles. Indices are stored one array per corner, as the game keeps them.
struct TestMesh {
    std::vector<MeshVertex> vertices;
    std::vector<int32_t> index0, index1, index2;
    int32_t Triangles() const { return int32_t(index0.size()); }
    void Add(int32_t a, int32_t b, int32_t c) {
        index0.push_back(a);
        index1.push_back(b);
        index2.push_back(c);
    }
};

inline TestMesh BumpyTorus(int rings, int sides, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> bump(-6.0f, 6.0f);
    TestMesh m;
    m.vertices.resize(size_t(rings) * sides);
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < sides; ++j) {
            const double u = 2 * M_PI * i / rings, v = 2 * M_PI * j / sides;
            const double r = 40.0 + bump(rng);
            MeshVertex& p = m.vertices[size_t(i) * sides + j];
            p = {};
            p.x = float((100.0 + r * std::cos(v)) * std::cos(u));
            p.y = float(r * std::sin(v));
            p.z = float((100.0 + r * std::cos(v)) * std::sin(u));
        }
    }
    auto at = [&](int i, int j) { return int32_t(((i + rings) % rings) * sides + (j + sides) % sides); };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < sides; ++j) {
            m.Add(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            m.Add(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
    return m;
}

// The same surface with its triangles in random order and each triangle's
// corners rotated at random (which keeps its winding).
inline TestMesh Shuffled(const TestMesh& in, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<int32_t> order(in.index0.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
    std::shuffle(order.begin(), order.end(), rng);
    TestMesh m;
    m.vertices = in.vertices;
    for (int32_t t : order) {
        const int32_t c[3] = {in.index0[t], in.index1[t], in.index2[t]};
        const int r = int(rng() % 3);
        m.Add(c[r], c[(r + 1) % 3], c[(r + 2) % 3]);
    }
    return m;
}

// Caller-side buffers of one Shadow call, sized as the game sizes them, with
// room for a list handed in.
struct ShadowBuffers {
    std::vector<Vector3> corner0, corner1, corner2;
    std::vector<int32_t> edges;
    std::vector<Vector3> volume;
    int32_t edgeCount = 0;

    ShadowBuffers(const TestMesh& m, size_t extraEdges) {
        const size_t t = m.index0.size();
        corner0.resize(t);
        corner1.resize(t);
        corner2.resize(t);
        for (size_t j = 0; j < t; ++j) {
            corner0[j] = {m.vertices[m.index0[j]].x, m.vertices[m.index0[j]].y, m.vertices[m.index0[j]].z};
            corner1[j] = {m.vertices[m.index1[j]].x, m.vertices[m.index1[j]].y, m.vertices[m.index1[j]].z};
            corner2[j] = {m.vertices[m.index2[j]].x, m.vertices[m.index2[j]].y, m.vertices[m.index2[j]].z};
        }
        const size_t maxEdges = 3 * t + extraEdges;
        // Filler bits, identical in every copy, so bytes past the live list compare too.
        edges.assign(2 * maxEdges, int32_t(0x5A5A5A5A));
        volume.assign(6 * maxEdges, Vector3{FromBits(0x7FC0BEEF), -1.0f, 7.0f});
    }
};

// The edge search exactly as the routine describes it: linear from entry 0,
// swap-removal of the match, append otherwise.
inline void ReferenceShadow(const MeshVertex* vertices, const Vector3& light, int32_t triangleCount,
                            Vector3* volume, int32_t* edges, const int32_t* index0, const int32_t* index1,
                            const int32_t* index2, const Vector3* cornerA, const Vector3* cornerB,
                            const Vector3* cornerC, int32_t* edgeCount) {
    int32_t count = *edgeCount;
    for (int32_t t = 0; t < triangleCount; ++t) {
        const Vector3 p = cornerB[t], q = cornerA[t], r = cornerC[t];
        const float ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z;
        const float wx = r.x - p.x, wy = r.y - p.y, wz = r.z - p.z;
        const float nx = float(double(uy) * wz - double(uz) * wy);
        const float ny = float(double(uz) * wx - double(ux) * wz);
        const float nz = float(double(ux) * wy - double(uy) * wx);
        const double d = double(nx) * light.x + double(ny) * light.y + double(nz) * light.z;
        if (!(d >= 0.0)) continue;
        const int32_t c[3] = {index0[t], index1[t], index2[t]};
        for (int e = 0; e < 3; ++e) {
            const int32_t x = c[e], y = c[(e + 1) % 3];
            int32_t j = 0;
            while (j < count &&
                   !((edges[2 * j] == x && edges[2 * j + 1] == y) || (edges[2 * j] == y && edges[2 * j + 1] == x)))
                ++j;
            if (j < count) {
                edges[2 * j] = edges[2 * (count - 1)];
                edges[2 * j + 1] = edges[2 * (count - 1) + 1];
                --count;
            } else {
                edges[2 * count] = x;
                edges[2 * count + 1] = y;
                ++count;
            }
        }
    }
    for (int32_t k = 0; k < count; ++k) {
        const MeshVertex& a = vertices[edges[2 * k]];
        const MeshVertex& b = vertices[edges[2 * k + 1]];
        const Vector3 A{a.x, a.y, a.z}, B{b.x, b.y, b.z};
        const Vector3 Al{A.x - light.x, A.y - light.y, A.z - light.z};
        const Vector3 Bl{B.x - light.x, B.y - light.y, B.z - light.z};
        Vector3* v = volume + 6 * k;
        v[0] = A;
        v[1] = B;
        v[2] = Al;
        v[3] = B;
        v[4] = Bl;
        v[5] = Al;
    }
    *edgeCount = count;
}

}   // namespace kt
