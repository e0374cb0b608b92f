// Ray-mesh queries: one triangle test shared by the brute-force loop and a bounding
// volume hierarchy, so both give bit-identical answers. The hit count needs every
// face the ray passes through, so the tree is walked without distance pruning; it
// still only opens boxes the ray touches.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>
#include "platform/gfx/mesh.h"

namespace {

// Faces below this count are always tested one by one: a tree does not pay for itself.
constexpr uint32_t kBruteForceFaces = 48;
// A mesh whose vertices changed since the tree was made is tested face by face for
// this many queries; the next query refits the tree's boxes to the new vertices (about
// the cost of two brute-force queries). Meshes rewritten every frame and hit by one or
// two rays never pay for a tree; meshes hit by more get one cheaply.
constexpr uint32_t kQueriesBeforeRefit = 2;
// Refitting keeps the old tree's shape; after this many refits the next one rebuilds it
// so a mesh that changed shape completely does not keep a poor tree forever.
constexpr uint32_t kRefitsBeforeRebuild = 256;
constexpr int kLeafFaces = 4;
constexpr int kMaxDepth = 60;
constexpr int kBins = 12;

struct Ray {
    float o[3], d[3];
};

struct Hit {
    float t, u, v;
};

// Moller-Trumbore, both sides. Written so that NaN anywhere rejects the face.
inline bool HitTriangle(const Ray& r, const float* a, const float* b, const float* c, Hit& h) {
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float p[3] = {r.d[1] * e2[2] - r.d[2] * e2[1], r.d[2] * e2[0] - r.d[0] * e2[2],
                        r.d[0] * e2[1] - r.d[1] * e2[0]};
    const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    if (!(det != 0.0f) || !std::isfinite(det)) return false;
    const float inv = 1.0f / det;
    const float s[3] = {r.o[0] - a[0], r.o[1] - a[1], r.o[2] - a[2]};
    const float u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv;
    if (!(u >= 0.0f && u <= 1.0f)) return false;
    const float q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const float v = (r.d[0] * q[0] + r.d[1] * q[1] + r.d[2] * q[2]) * inv;
    if (!(v >= 0.0f && u + v <= 1.0f)) return false;
    const float t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
    if (!(t >= 0.0f) || !std::isfinite(t)) return false;
    h = {t, u, v};
    return true;
}

inline void Record(IntersectResult& res, uint32_t face, const Hit& h) {
    ++res.hitCount;
    if (!res.hit || h.t < res.distance || (h.t == res.distance && face < res.faceIndex)) {
        res.hit = true;
        res.faceIndex = face;
        res.u = h.u;
        res.v = h.v;
        res.distance = h.t;
    }
}

bool MakeRay(const Vector3& origin, const Vector3& direction, Ray& r) {
    r = {{origin.x, origin.y, origin.z}, {direction.x, direction.y, direction.z}};
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(r.o[k]) || !std::isfinite(r.d[k])) return false;
    return true;
}

size_t UsableFaces(const Mesh& mesh) { return mesh.indices.size() / 3; }

// Positions of face f, or false when an index points past the vertices.
inline bool FaceCorners(const Mesh& mesh, size_t f, const float*& a, const float*& b, const float*& c) {
    const size_t n = mesh.vertices.size();
    const uint16_t i0 = mesh.indices[f * 3], i1 = mesh.indices[f * 3 + 1], i2 = mesh.indices[f * 3 + 2];
    if (i0 >= n || i1 >= n || i2 >= n) return false;
    a = &mesh.vertices[i0].x;
    b = &mesh.vertices[i1].x;
    c = &mesh.vertices[i2].x;
    return true;
}

IntersectResult BruteForce(const Mesh& mesh, const Ray& r) {
    IntersectResult res;
    const size_t faces = UsableFaces(mesh);
    for (size_t f = 0; f < faces; ++f) {
        const float *a, *b, *c;
        if (!FaceCorners(mesh, f, a, b, c)) continue;
        Hit h;
        if (HitTriangle(r, a, b, c, h)) Record(res, static_cast<uint32_t>(f), h);
    }
    return res;
}

}   // namespace

struct MeshAccel {
    struct Node {
        float lo[3], hi[3];
        uint32_t first;   // interior: left child (right = first + 1); leaf: first triangle
        uint32_t count;   // 0 for interior nodes
    };
    struct Tri {
        float a[3], b[3], c[3];
        uint32_t face;
    };

    bool built = false;
    uint64_t builtVersion = 0;
    size_t builtFaces = 0, builtVertices = 0;
    uint64_t seenVersion = 0;
    uint32_t queriesAtSeen = 0;
    uint32_t refits = 0;

    std::vector<Node> nodes;
    std::vector<Tri> tris;         // in leaf order
    std::vector<Tri> alwaysTest;   // faces with non-finite corners: no box can hold them

    void Build(const Mesh& mesh);
    // Same tree, boxes recomputed from the mesh's current vertices. False when it
    // cannot (a corner became non-finite or an index went bad): build instead.
    bool Refit(const Mesh& mesh);
    void Query(const Ray& r, IntersectResult& res) const;

private:
    struct Item {
        float lo[3], hi[3], centre[3];
        uint32_t tri;
    };
    void Split(std::vector<Item>& items, uint32_t node, uint32_t first, uint32_t count, int depth,
               std::vector<Tri>& source);
};

namespace {

float Area(const float lo[3], const float hi[3]) {
    const float x = hi[0] - lo[0], y = hi[1] - lo[1], z = hi[2] - lo[2];
    if (!(x >= 0 && y >= 0 && z >= 0)) return 0;
    return x * y + y * z + z * x;
}

struct Box {
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    void Grow(const float l[3], const float h[3]) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], l[k]);
            hi[k] = std::max(hi[k], h[k]);
        }
    }
};

}   // namespace

void MeshAccel::Build(const Mesh& mesh) {
    nodes.clear();
    tris.clear();
    alwaysTest.clear();
    std::vector<Tri> source;
    const size_t faces = UsableFaces(mesh);
    source.reserve(faces);
    float maxAbs = 0;
    for (size_t f = 0; f < faces; ++f) {
        const float *a, *b, *c;
        if (!FaceCorners(mesh, f, a, b, c)) continue;
        Tri t;
        std::memcpy(t.a, a, 12);
        std::memcpy(t.b, b, 12);
        std::memcpy(t.c, c, 12);
        t.face = static_cast<uint32_t>(f);
        bool finite = true;
        for (int k = 0; k < 3; ++k) {
            finite = finite && std::isfinite(t.a[k]) && std::isfinite(t.b[k]) && std::isfinite(t.c[k]);
            maxAbs = std::max({maxAbs, std::fabs(t.a[k]), std::fabs(t.b[k]), std::fabs(t.c[k])});
        }
        (finite ? source : alwaysTest).push_back(t);
    }

    // Boxes are padded by a little more than the triangle test's rounding, so a hit it
    // reports a hair outside a face's exact box is never culled by that box.
    const float pad = maxAbs * 1e-5f + 1e-30f;
    std::vector<Item> items(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        const Tri& t = source[i];
        Item& it = items[i];
        for (int k = 0; k < 3; ++k) {
            it.lo[k] = std::min({t.a[k], t.b[k], t.c[k]}) - pad;
            it.hi[k] = std::max({t.a[k], t.b[k], t.c[k]}) + pad;
            it.centre[k] = 0.5f * (it.lo[k] + it.hi[k]);
        }
        it.tri = static_cast<uint32_t>(i);
    }
    tris.reserve(source.size());
    if (!items.empty()) {
        nodes.reserve(items.size() * 2 / kLeafFaces + 1);
        nodes.push_back({});
        Split(items, 0, 0, static_cast<uint32_t>(items.size()), 0, source);
    }
    built = true;
    builtVersion = mesh.vertexVersion;
    builtFaces = faces;
    builtVertices = mesh.vertices.size();
    refits = 0;
}

bool MeshAccel::Refit(const Mesh& mesh) {
    if (!built || builtFaces != UsableFaces(mesh) || builtVertices != mesh.vertices.size()) return false;
    float maxAbs = 0;
    auto reload = [&](Tri& t, bool mustBeFinite) {
        const float *a, *b, *c;
        if (!FaceCorners(mesh, t.face, a, b, c)) return false;
        std::memcpy(t.a, a, 12);
        std::memcpy(t.b, b, 12);
        std::memcpy(t.c, c, 12);
        for (int k = 0; k < 3; ++k) {
            if (mustBeFinite && !(std::isfinite(t.a[k]) && std::isfinite(t.b[k]) && std::isfinite(t.c[k])))
                return false;
            maxAbs = std::max({maxAbs, std::fabs(t.a[k]), std::fabs(t.b[k]), std::fabs(t.c[k])});
        }
        return true;
    };
    for (Tri& t : tris)
        if (!reload(t, true)) return false;
    for (Tri& t : alwaysTest)
        if (!reload(t, false)) return false;
    const float pad = maxAbs * 1e-5f + 1e-30f;
    // Children always come after their parent, so one backward pass sees them first.
    for (size_t i = nodes.size(); i-- > 0;) {
        Node& n = nodes[i];
        Box box;
        if (n.count) {
            for (uint32_t k = n.first; k < n.first + n.count; ++k) {
                const Tri& t = tris[k];
                float lo[3], hi[3];
                for (int j = 0; j < 3; ++j) {
                    lo[j] = std::min({t.a[j], t.b[j], t.c[j]}) - pad;
                    hi[j] = std::max({t.a[j], t.b[j], t.c[j]}) + pad;
                }
                box.Grow(lo, hi);
            }
        } else {
            box.Grow(nodes[n.first].lo, nodes[n.first].hi);
            box.Grow(nodes[n.first + 1].lo, nodes[n.first + 1].hi);
        }
        std::memcpy(n.lo, box.lo, 12);
        std::memcpy(n.hi, box.hi, 12);
    }
    builtVersion = mesh.vertexVersion;
    ++refits;
    return true;
}

void MeshAccel::Split(std::vector<Item>& items, uint32_t nodeIndex, uint32_t first, uint32_t count, int depth,
                      std::vector<Tri>& source) {
    Box bounds, centres;
    for (uint32_t i = first; i < first + count; ++i) {
        bounds.Grow(items[i].lo, items[i].hi);
        centres.Grow(items[i].centre, items[i].centre);
    }
    auto makeLeaf = [&] {
        Node& n = nodes[nodeIndex];
        std::memcpy(n.lo, bounds.lo, 12);
        std::memcpy(n.hi, bounds.hi, 12);
        n.first = static_cast<uint32_t>(tris.size());
        n.count = count;
        for (uint32_t i = first; i < first + count; ++i) tris.push_back(source[items[i].tri]);
    };
    if (count <= static_cast<uint32_t>(kLeafFaces) || depth >= kMaxDepth) return makeLeaf();

    int axis = 0;
    float extent[3];
    for (int k = 0; k < 3; ++k) extent[k] = centres.hi[k] - centres.lo[k];
    if (extent[1] > extent[axis]) axis = 1;
    if (extent[2] > extent[axis]) axis = 2;
    if (!(extent[axis] > 0)) return makeLeaf();   // all centres in one point

    // Binned surface-area split along the widest axis of the centres.
    const float scale = kBins / extent[axis];
    auto binOf = [&](const Item& it) {
        const float x = (it.centre[axis] - centres.lo[axis]) * scale;
        int b = x >= 0 ? static_cast<int>(std::min(x, float(kBins - 1))) : 0;
        return std::min(b, kBins - 1);
    };
    std::array<Box, kBins> binBox;
    std::array<uint32_t, kBins> binCount{};
    for (uint32_t i = first; i < first + count; ++i) {
        const int b = binOf(items[i]);
        binBox[b].Grow(items[i].lo, items[i].hi);
        ++binCount[b];
    }
    std::array<float, kBins> leftCost{};
    Box acc;
    uint32_t n = 0;
    for (int b = 0; b < kBins - 1; ++b) {
        acc.Grow(binBox[b].lo, binBox[b].hi);
        n += binCount[b];
        leftCost[b] = n ? Area(acc.lo, acc.hi) * n : 0;
    }
    float bestCost = INFINITY;
    int bestSplit = -1;
    acc = Box();
    n = 0;
    for (int b = kBins - 1; b > 0; --b) {
        acc.Grow(binBox[b].lo, binBox[b].hi);
        n += binCount[b];
        const uint32_t left = count - n;
        if (left == 0 || n == 0) continue;
        const float cost = leftCost[b - 1] + Area(acc.lo, acc.hi) * n;
        if (cost < bestCost) {
            bestCost = cost;
            bestSplit = b;
        }
    }

    uint32_t mid;
    if (bestSplit < 0) {
        // Every centre fell in one bin: split at the median instead.
        mid = first + count / 2;
        std::nth_element(items.begin() + first, items.begin() + mid, items.begin() + first + count,
                         [&](const Item& x, const Item& y) { return x.centre[axis] < y.centre[axis]; });
    } else {
        const float leafCost = Area(bounds.lo, bounds.hi) * count;
        if (count <= 16 && bestCost >= leafCost) return makeLeaf();
        auto it = std::partition(items.begin() + first, items.begin() + first + count,
                                 [&](const Item& x) { return binOf(x) < bestSplit; });
        mid = static_cast<uint32_t>(it - items.begin());
    }

    const uint32_t left = static_cast<uint32_t>(nodes.size());
    nodes.push_back({});
    nodes.push_back({});
    {
        Node& node = nodes[nodeIndex];
        std::memcpy(node.lo, bounds.lo, 12);
        std::memcpy(node.hi, bounds.hi, 12);
        node.first = left;
        node.count = 0;
    }
    Split(items, left, first, mid - first, depth + 1, source);
    Split(items, left + 1, mid, first + count - mid, depth + 1, source);
}

void MeshAccel::Query(const Ray& r, IntersectResult& res) const {
    for (const Tri& t : alwaysTest) {
        Hit h;
        if (HitTriangle(r, t.a, t.b, t.c, h)) Record(res, t.face, h);
    }
    if (nodes.empty()) return;

    // Per-axis slab set-up; an axis the ray does not move along is an inside test.
    float inv[3];
    bool flat[3];
    for (int k = 0; k < 3; ++k) {
        flat[k] = r.d[k] == 0.0f;
        inv[k] = flat[k] ? 0.0f : 1.0f / r.d[k];
    }
    auto touches = [&](const Node& n) {
        float tmin = 0.0f, tmax = INFINITY;
        for (int k = 0; k < 3; ++k) {
            if (flat[k]) {
                if (r.o[k] < n.lo[k] || r.o[k] > n.hi[k]) return false;
                continue;
            }
            float t1 = (n.lo[k] - r.o[k]) * inv[k];
            float t2 = (n.hi[k] - r.o[k]) * inv[k];
            if (t1 > t2) std::swap(t1, t2);
            tmin = std::max(tmin, t1);
            tmax = std::min(tmax, t2);
        }
        return tmin <= tmax;
    };

    uint32_t stack[kMaxDepth + 4];
    int top = 0;
    if (!touches(nodes[0])) return;
    stack[top++] = 0;
    while (top > 0) {
        const Node& n = nodes[stack[--top]];
        if (n.count) {
            for (uint32_t i = n.first; i < n.first + n.count; ++i) {
                const Tri& t = tris[i];
                Hit h;
                if (HitTriangle(r, t.a, t.b, t.c, h)) Record(res, t.face, h);
            }
            continue;
        }
        if (touches(nodes[n.first])) stack[top++] = n.first;
        if (touches(nodes[n.first + 1])) stack[top++] = n.first + 1;
    }
}

IntersectResult IntersectBruteForce(const Mesh& mesh, const Vector3& origin, const Vector3& direction) {
    Ray r;
    if (!MakeRay(origin, direction, r)) return {};
    return BruteForce(mesh, r);
}

IntersectResult Intersect(const Mesh& mesh, const Vector3& origin, const Vector3& direction) {
    Ray r;
    if (!MakeRay(origin, direction, r)) return {};
    if (UsableFaces(mesh) < kBruteForceFaces) return BruteForce(mesh, r);

    if (!mesh.accel) mesh.accel = std::make_shared<MeshAccel>();
    MeshAccel& acc = *mesh.accel;
    if (acc.seenVersion != mesh.vertexVersion) {
        acc.seenVersion = mesh.vertexVersion;
        acc.queriesAtSeen = 0;
    }
    ++acc.queriesAtSeen;
    const bool current = acc.built && acc.builtVersion == mesh.vertexVersion &&
                         acc.builtFaces == UsableFaces(mesh) && acc.builtVertices == mesh.vertices.size();
    if (!current) {
        if (acc.built && acc.queriesAtSeen <= kQueriesBeforeRefit) return BruteForce(mesh, r);
        if (!(acc.refits < kRefitsBeforeRebuild && acc.Refit(mesh))) acc.Build(mesh);
    }
    IntersectResult res;
    acc.Query(r, res);
    return res;
}
