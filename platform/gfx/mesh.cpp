/*
 * Copies byte ranges in and out of a mesh's buffers, hands subset draws to its device, and derives
 * new data from its faces. ComputeAdjacency yields three neighbour entries per face, the layout
 * OptimizeAttrSort takes as adjacencyIn and renumbers for the sorted faces. That sort returns a
 * new mesh whose attribute table FindAttributeRange searches, and leaves the source untouched.
 * Successful writes through WriteVertices bump vertexVersion, by which stale derived copies are
 * recognised.
 */
#include "platform/gfx/mesh.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include "platform/gfx/device.h"

Mesh::~Mesh() = default;

namespace {

// A byte range [offset, offset + size) inside a buffer of `total` bytes, written so
// that huge offsets cannot wrap around.
bool RangeInside(size_t offset, size_t size, size_t total) { return offset <= total && size <= total - offset; }

}   // namespace

bool Mesh::ReadVertices(void* dst, size_t offsetBytes, size_t sizeBytes) const {
    const size_t total = vertices.size() * sizeof(MeshVertex);
    // A null destination is accepted only for a zero-byte request, which succeeds as long as the
    // offset is within the buffer.
    if (!RangeInside(offsetBytes, sizeBytes, total) || (sizeBytes && !dst)) return false;
    if (sizeBytes) std::memcpy(dst, reinterpret_cast<const uint8_t*>(vertices.data()) + offsetBytes, sizeBytes);
    return true;
}

bool Mesh::WriteVertices(const void* src, size_t offsetBytes, size_t sizeBytes) {
    const size_t total = vertices.size() * sizeof(MeshVertex);
    if (!RangeInside(offsetBytes, sizeBytes, total) || (sizeBytes && !src)) return false;
    if (sizeBytes) std::memcpy(reinterpret_cast<uint8_t*>(vertices.data()) + offsetBytes, src, sizeBytes);
    // Reached only after the range check passes, so a refused write leaves the version alone; a
    // zero-byte write still bumps it.
    MarkVerticesChanged();
    return true;
}

bool Mesh::ReadIndices(void* dst, size_t offsetBytes, size_t sizeBytes) const {
    const size_t total = indices.size() * sizeof(uint16_t);
    if (!RangeInside(offsetBytes, sizeBytes, total) || (sizeBytes && !dst)) return false;
    if (sizeBytes) std::memcpy(dst, reinterpret_cast<const uint8_t*>(indices.data()) + offsetBytes, sizeBytes);
    return true;
}

void Mesh::DrawSubset(uint32_t subset) const {
    if (device) device->DrawMeshSubset(*this, subset);
}

const AttributeRange* Mesh::FindAttributeRange(uint32_t attribId) const {
    // The returned pointer refers into attributeTable and is valid only until that vector is
    // changed.
    for (const AttributeRange& r : attributeTable)
        if (r.attribId == attribId) return &r;
    return nullptr;
}

std::shared_ptr<Mesh> Mesh::Clone() const {
    auto copy = std::make_shared<Mesh>();
    copy->vertices = vertices;
    copy->indices = indices;
    copy->attributes = attributes;
    copy->attributeTable = attributeTable;
    copy->device = device;
    copy->vertexVersion = vertexVersion;
    // GPU copy and ray tree are per object: the clone's vertices will diverge.
    return copy;
}

std::shared_ptr<Mesh> Mesh::OptimizeAttrSort(const std::vector<uint32_t>& adjacencyIn,
                                             std::vector<uint32_t>* adjacencyOut,
                                             std::vector<uint32_t>* faceRemap) const {
    const uint32_t faces = GetNumFaces();
    // A face without a full index triple cannot be moved; such meshes are not made by
    // the loader, but keep to what both arrays hold.
    const uint32_t usable = static_cast<uint32_t>(std::min<size_t>(faces, indices.size() / 3));

    std::vector<uint32_t> order(usable);
    std::iota(order.begin(), order.end(), 0u);
    // Sorts face numbers rather than faces. Attributes {2, 0, 2, 1} give order {1, 3, 0, 2}:
    // stability keeps face 0 ahead of face 2, which share attribute 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return attributes[a] < attributes[b]; });

    auto out = std::make_shared<Mesh>();
    out->device = device;
    // Vertices keep their positions in the array, so index values can be copied without remapping.
    out->vertices = vertices;
    out->indices.resize(size_t(usable) * 3);
    out->attributes.resize(usable);
    for (uint32_t nf = 0; nf < usable; ++nf) {
        const uint32_t of = order[nf];
        out->attributes[nf] = attributes[of];
        for (int k = 0; k < 3; ++k) out->indices[size_t(nf) * 3 + k] = indices[size_t(of) * 3 + k];
    }

    // Has no increment of its own: the inner loop always consumes at least one face, since the
    // first one supplied attribId. Sorted attributes {0, 1, 2, 2} give runs starting at 0, 1 and 2
    // with 1, 1 and 2 faces.
    for (uint32_t f = 0; f < usable;) {
        AttributeRange r;
        r.attribId = out->attributes[f];
        r.faceStart = f;
        uint32_t lo = UINT32_MAX, hi = 0;
        while (f < usable && out->attributes[f] == r.attribId) {
            for (int k = 0; k < 3; ++k) {
                const uint32_t v = out->indices[size_t(f) * 3 + k];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            ++f;
        }
        r.faceCount = f - r.faceStart;
        r.vertexStart = lo;
        // Spans the lowest to the highest index used, including vertices between them that the run
        // never touches: indices 4, 9 and 6 give start 4 and count 6.
        r.vertexCount = hi - lo + 1;
        out->attributeTable.push_back(r);
    }

    if (faceRemap) *faceRemap = order;
    if (adjacencyOut) {
        // Inverse of order, needed because adjacency entries hold old face numbers: order {1, 3,
        // 0, 2} inverts to {2, 0, 3, 1}.
        std::vector<uint32_t> newIndexOf(usable);
        for (uint32_t nf = 0; nf < usable; ++nf) newIndexOf[order[nf]] = nf;
        // Entries skipped below keep this value. The output is overwritten before the input is
        // read, so adjacencyOut must not be the same vector as adjacencyIn.
        adjacencyOut->assign(size_t(usable) * 3, kNoAdjacentFace);
        for (uint32_t nf = 0; nf < usable; ++nf) {
            for (int k = 0; k < 3; ++k) {
                const size_t src = size_t(order[nf]) * 3 + k;
                // Adjacency that does not belong to this mesh (too short, or naming
                // faces it does not have) is read as "no neighbour", never past its end.
                if (src >= adjacencyIn.size()) continue;
                const uint32_t old = adjacencyIn[src];
                // kNoAdjacentFace is never below usable, so an open edge stays open.
                if (old < usable) (*adjacencyOut)[size_t(nf) * 3 + k] = newIndexOf[old];
            }
        }
    }
    return out;
}

std::vector<uint32_t> ComputeAdjacency(const Mesh& mesh) {
    const size_t faces = std::min<size_t>(mesh.GetNumFaces(), mesh.indices.size() / 3);
    std::vector<uint32_t> adjacency(faces * 3, kNoAdjacentFace);

    // Position ids: vertices at the same place (bit for bit, -0 == +0) share an id.
    auto bitsOf = [](float f) {
        // Looks idle but turns -0 into +0, as the two compare equal while their bits differ.
        if (f == 0.0f) f = 0.0f;
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    struct Key {
        uint32_t x, y, z;
        bool operator==(const Key&) const = default;
    };
    // Mixes the three words so nearby positions spread over the buckets. Collisions cost only
    // time, because Key's equality decides identity.
    struct KeyHash {
        size_t operator()(const Key& k) const {
            uint64_t h = k.x * 0x9E3779B97F4A7C15ull;
            h ^= (h >> 29) + k.y * 0xBF58476D1CE4E5B9ull;
            h ^= (h >> 31) + k.z * 0x94D049BB133111EBull;
            return static_cast<size_t>(h ^ (h >> 32));
        }
    };
    std::unordered_map<Key, uint32_t, KeyHash> ids;
    ids.reserve(mesh.vertices.size());
    std::vector<uint32_t> posId(mesh.vertices.size());
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const MeshVertex& v = mesh.vertices[i];
        // The size is read before insertion, so new positions are numbered 0, 1, 2 and so on; a
        // repeated position keeps the id it first got. Positions A, B, A give ids 0, 1, 0.
        posId[i] = ids.emplace(Key{bitsOf(v.x), bitsOf(v.y), bitsOf(v.z)}, static_cast<uint32_t>(ids.size()))
                       .first->second;
    }

    // Every undirected edge with the faces that use it, in face order.
    struct EdgeUse {
        uint32_t face, slot;
    };
    std::unordered_map<uint64_t, std::vector<EdgeUse>> edges;
    edges.reserve(faces * 2);
    auto edgeKey = [&](size_t f, int k, uint64_t* key) {
        const uint16_t a = mesh.indices[f * 3 + k], b = mesh.indices[f * 3 + (k + 1) % 3];
        // An index beyond the vertex array leaves its edge without a neighbour instead of reading
        // past posId.
        if (a >= posId.size() || b >= posId.size()) return false;
        uint32_t pa = posId[a], pb = posId[b];
        if (pa == pb) return false;   // a collapsed edge joins nothing
        // Puts the smaller id first, so neighbours that walk the edge in opposite directions build
        // the same key: 7 to 3 and 3 to 7 both become (3, 7).
        if (pa > pb) std::swap(pa, pb);
        *key = (uint64_t(pa) << 32) | pb;
        return true;
    };
    for (size_t f = 0; f < faces; ++f)
        for (int k = 0; k < 3; ++k) {
            uint64_t key;
            if (edgeKey(f, k, &key)) edges[key].push_back({uint32_t(f), uint32_t(k)});
        }
    // The map's unspecified order does not affect the result, because each face slot was filed
    // under at most one edge.
    for (const auto& [key, uses] : edges) {
        // Uses are in ascending face order, so the first different face is the lowest. With faces
        // 2, 5 and 9 on one edge, 2 gets 5 while 5 and 9 both get 2.
        for (const EdgeUse& u : uses)
            for (const EdgeUse& other : uses)
                if (other.face != u.face) {
                    adjacency[size_t(u.face) * 3 + u.slot] = other.face;
                    break;
                }
    }
    return adjacency;
}
