// Shadow: selects the triangles facing away from the light, keeps the edges that
// belong to exactly one selected triangle and extrudes each into a quad along
// -light.
//
// The edge list is defined by a linear search from entry 0 with swap-removal,
// and the caller sees the resulting order (and the volume built from it). The
// search itself is what costs: quadratic in the silhouette. So the list stays
// the truth and an open-addressing index over it (on the stack, no allocation)
// answers "where is this edge" in O(1). The index only works while every
// unordered edge occurs at most once in the list; that holds for everything
// this routine appends, and the edges handed in are checked once at the start.
// When that check fails, or the list outgrows the index, the plain search takes
// over for the rest of the call, so any input gives the same bytes as the
// plain search would.
#include <cstring>
#include "kernels/common/kernel.h"

namespace {

constexpr int kMaxSlotsLog2 = 15;
constexpr int32_t kMaxSlots = 1 << kMaxSlotsLog2;   // 128 KiB of stack
constexpr int32_t kEmpty = -1;

struct Edge {
    int32_t a, b;
};

inline bool SameEdge(const Edge& e, int32_t x, int32_t y) {
    return (e.a == x && e.b == y) || (e.a == y && e.b == x);
}

// Finds the first entry matching (x, y) in either direction, as the plain search does.
int64_t LinearFind(const Edge* edges, int64_t count, int32_t x, int32_t y) {
    for (int64_t j = 0; j < count; ++j)
        if (SameEdge(edges[j], x, y)) return j;
    return -1;
}

// Slots hold positions in the edge list; the key of a slot is read back from
// the list, so moving an entry only means rewriting its slot's position.
class EdgeIndex {
public:
    EdgeIndex(int32_t* slots, int log2) : slots_(slots), shift_(64 - log2), mask_((1u << log2) - 1) {
        std::memset(slots_, 0xFF, sizeof(int32_t) * (size_t(mask_) + 1));
    }

    uint32_t Home(int32_t x, int32_t y) const {
        const uint32_t lo = uint32_t(x < y ? x : y), hi = uint32_t(x < y ? y : x);
        const uint64_t key = (uint64_t(lo) << 32) | hi;
        return uint32_t((key * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    // The slot holding (x, y), or the empty slot where it would go.
    uint32_t Probe(const Edge* edges, int32_t x, int32_t y) const {
        uint32_t s = Home(x, y);
        while (slots_[s] != kEmpty && !SameEdge(edges[slots_[s]], x, y)) s = (s + 1) & mask_;
        return s;
    }

    int32_t At(uint32_t slot) const { return slots_[slot]; }
    void Set(uint32_t slot, int32_t position) { slots_[slot] = position; }

    // Empties a slot and pulls later members of its probe run back so no
    // lookup stops short at the hole (no tombstones).
    void Clear(const Edge* edges, uint32_t hole) {
        uint32_t s = hole;
        for (;;) {
            s = (s + 1) & mask_;
            if (slots_[s] == kEmpty) break;
            const Edge& e = edges[slots_[s]];
            const uint32_t home = Home(e.a, e.b);
            // Movable when its home does not lie cyclically in (hole, s].
            const bool homeInRun = hole <= s ? (home > hole && home <= s) : (home > hole || home <= s);
            if (!homeInRun) {
                slots_[hole] = slots_[s];
                hole = s;
            }
        }
        slots_[hole] = kEmpty;
    }

private:
    int32_t* slots_;
    int shift_;
    uint32_t mask_;
};

// Removes entry j by moving the last entry into it.
inline void SwapRemove(Edge* edges, int64_t& count, int64_t j) {
    edges[j] = edges[count - 1];
    --count;
}

inline double Dot(const float* n, const float* light) {
    return double(n[0]) * light[0] + double(n[1]) * light[1] + double(n[2]) * light[2];
}

// Selected when (A - B) x (C - B) . light >= 0; a NaN fails the test and is not selected.
inline bool FacesAway(const float* a, const float* b, const float* c, const float* light) {
    const float u[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const float w[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const float n[3] = {
        kernel::Store(double(u[1]) * w[2] - double(u[2]) * w[1]),
        kernel::Store(double(u[2]) * w[0] - double(u[0]) * w[2]),
        kernel::Store(double(u[0]) * w[1] - double(u[1]) * w[0]),
    };
    return Dot(n, light) >= 0.0;
}

int ChooseIndexSize(int64_t liveBound) {
    // Half full at most; small meshes get a small index so clearing it costs nothing.
    int log2 = 4;
    while (log2 < kMaxSlotsLog2 && (int64_t(1) << log2) < 2 * liveBound) ++log2;
    return log2;
}

}   // namespace

TARNIX_KERNEL_EXPORT void Shadow(const Vertex* vertices, const float* light, int32_t triangleCount, float* volume,
                                 int32_t* edgeList, const int32_t* index0, const int32_t* index1,
                                 const int32_t* index2, const float* cornerA, const float* cornerB,
                                 const float* cornerC, int32_t* edgeCount) {
    // The list is pairs of int32 in the caller's array; Edge is the same two ints.
    static_assert(sizeof(Edge) == 2 * sizeof(int32_t));
    Edge* edges = reinterpret_cast<Edge*>(edgeList);
    int64_t count = *edgeCount;
    if (count < 0) count = 0;   // a negative count leaves nothing to search and nothing to extrude

    const int64_t triangles = triangleCount > 0 ? triangleCount : 0;
    const int64_t liveBound = count + 3 * triangles;

    int32_t slots[kMaxSlots];
    const int log2 = ChooseIndexSize(liveBound);
    EdgeIndex index(slots, log2);
    const int64_t capacity = (int64_t(1) << log2) / 2;
    bool indexed = count <= capacity;
    for (int64_t j = 0; indexed && j < count; ++j) {
        const uint32_t s = index.Probe(edges, edges[j].a, edges[j].b);
        if (index.At(s) != kEmpty)
            indexed = false;   // a duplicate handed in: only the plain search finds the right one
        else index.Set(s, int32_t(j));
    }

    auto toggle = [&](int32_t x, int32_t y) {
        if (indexed) {
            const uint32_t s = index.Probe(edges, x, y);
            const int32_t j = index.At(s);
            if (j != kEmpty) {
                index.Clear(edges, s);
                const int64_t last = count - 1;
                if (j != last) index.Set(index.Probe(edges, edges[last].a, edges[last].b), j);
                SwapRemove(edges, count, j);
                return;
            }
            if (count < capacity) {
                index.Set(s, int32_t(count));
                edges[count++] = {x, y};
                return;
            }
            indexed = false;   // outgrown: the list alone is the truth from here on
        }
        const int64_t j = LinearFind(edges, count, x, y);
        if (j >= 0) SwapRemove(edges, count, j);
        else edges[count++] = {x, y};
    };

    for (int64_t t = 0; t < triangles; ++t) {
        if (!FacesAway(cornerA + 3 * t, cornerB + 3 * t, cornerC + 3 * t, light)) continue;
        const int32_t i0 = index0[t], i1 = index1[t], i2 = index2[t];
        toggle(i0, i1);
        toggle(i1, i2);
        toggle(i2, i0);
    }

    const float lx = light[0], ly = light[1], lz = light[2];
    for (int64_t k = 0; k < count; ++k) {
        const float* a = &vertices[edges[k].a].x;
        const float* b = &vertices[edges[k].b].x;
        const float aLow[3] = {a[0] - lx, a[1] - ly, a[2] - lz};
        const float bLow[3] = {b[0] - lx, b[1] - ly, b[2] - lz};
        float* v = volume + 18 * k;
        std::memcpy(v + 0, a, 12);
        std::memcpy(v + 3, b, 12);
        std::memcpy(v + 6, aLow, 12);
        std::memcpy(v + 9, b, 12);
        std::memcpy(v + 12, bLow, 12);
        std::memcpy(v + 15, aLow, 12);
    }
    *edgeCount = int32_t(count);
}
