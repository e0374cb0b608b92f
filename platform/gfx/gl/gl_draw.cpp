// Draws: vertex arrays from memory and meshes kept in GL buffers.
#include "platform/gfx/gl/gl_device.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include "platform/gfx/maths.h"

namespace {

// Faces of one piece: a run of at most this many faces in drawing order, with its box.
// Runs of a subset keep the order faces are drawn in, so leaving some out changes
// nothing else.
constexpr uint32_t kPieceFaces = 32;
// Meshes with fewer pieces than this in the subsets drawn are not worth an occlusion
// buffer.
constexpr size_t kOcclusionPieces = 16;

struct Piece {
    uint32_t first = 0, count = 0;   // index range within the mesh's index buffer
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool shown = true;        // while DrawMeshSubsets draws the mesh: in view and not hidden
    bool wasHidden = false;   // the last time it was
};

}   // namespace

// GL copy of a mesh, in mesh.backendData. Faces are regrouped by attribute once
// (stable, so each subset keeps the file's face order) and each subset is a range.
struct GlMeshData {
    std::weak_ptr<GlContextLife> life;
    GLuint vbo = 0, ibo = 0;
    uint64_t version = ~0ull;
    size_t vertexCount = 0, indexCount = 0, faceCount = 0;
    int uploads = 0;
    std::vector<std::pair<uint32_t, uint32_t>> subsets;   // first index, index count
    // Meshes whose vertices stay put are split into pieces tested against the view.
    std::vector<uint16_t> grouped;            // the index buffer's contents
    std::vector<std::vector<Piece>> pieces;   // per subset; one piece: drawn whole
    uint64_t piecesVersion = ~0ull;
    uint64_t piecesBuilt = 0, sheetsBuilt = ~0ull;   // BuildPieces runs, and the one PrepareSheets followed
    // For each corner k of each face (in `grouped`'s order), where in `grouped` the far
    // corner of the face of the same subset across edge k (corner k to k + 1) is: the
    // one face whose edge runs between the same two positions the other way; -1 when
    // there is none or more than one.
    std::vector<int32_t> across;
    // The vertices on the target and the faces surely drawn, in this occlusion pass
    // (entries equal to `stamp`).
    std::vector<OcclusionVertex> projected;
    std::vector<uint32_t> projectedStamp, drawableStamp, drawableSlot;
    std::vector<uint16_t> faceSubset;
    uint32_t stamp = 0;
    ~GlMeshData() {
        if (life.expired()) return;
        if (vbo) glDeleteBuffers(1, &vbo);
        if (ibo) glDeleteBuffers(1, &ibo);
    }
};

namespace {

struct EdgeKey {
    uint32_t bits[6];
    bool operator==(const EdgeKey& o) const { return std::memcmp(bits, o.bits, sizeof bits) == 0; }
};
struct EdgeKeyHash {
    size_t operator()(const EdgeKey& k) const {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (uint32_t b : k.bits) h = (h ^ b) * 0x100000001B3ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

EdgeKey KeyOf(const MeshVertex& a, const MeshVertex& b) {
    EdgeKey k;
    const float xyz[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
    std::memcpy(k.bits, xyz, sizeof xyz);
    return k;
}

void BuildAcross(GlMeshData& data, const Mesh& mesh) {
    data.across.assign(data.grouped.size(), -1);
    std::unordered_map<EdgeKey, int32_t, EdgeKeyHash> edges;   // corner, or -2 when shared by several
    for (const auto& [first, count] : data.subsets) {
        edges.clear();
        for (uint32_t k = first; k < first + count; ++k) {
            const uint32_t face = k / 3 * 3;
            const MeshVertex &a = mesh.vertices[data.grouped[k]],
                             &b = mesh.vertices[data.grouped[face + (k + 1) % 3]];
            auto [it, added] = edges.emplace(KeyOf(a, b), static_cast<int32_t>(k));
            if (!added) it->second = -2;
        }
        for (uint32_t k = first; k < first + count; ++k) {
            const uint32_t face = k / 3 * 3;
            const MeshVertex &a = mesh.vertices[data.grouped[k]],
                             &b = mesh.vertices[data.grouped[face + (k + 1) % 3]];
            if (a.x == b.x && a.y == b.y && a.z == b.z) continue;
            const auto own = edges.find(KeyOf(a, b));
            const auto other = edges.find(KeyOf(b, a));
            if (own->second < 0 || other == edges.end() || other->second < 0) continue;
            const uint32_t o = static_cast<uint32_t>(other->second), oface = o / 3 * 3;
            if (oface == face) continue;
            data.across[k] = static_cast<int32_t>(oface + (o - oface + 2) % 3);
        }
    }
}

void BuildPieces(GlMeshData& data, const Mesh& mesh) {
    data.pieces.assign(data.subsets.size(), {});
    for (size_t a = 0; a < data.subsets.size(); ++a) {
        const auto [first, count] = data.subsets[a];
        auto& out = data.pieces[a];
        Piece p;
        for (uint32_t k = first; k + 3 <= first + count; k += 3) {
            float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
            for (uint32_t j = k; j < k + 3; ++j) {
                const MeshVertex& v = mesh.vertices[data.grouped[j]];
                const float xyz[3] = {v.x, v.y, v.z};
                for (int c = 0; c < 3; ++c) {
                    // A NaN coordinate makes the box NaN, which is never left out.
                    lo[c] = std::isnan(xyz[c]) ? NAN : std::min(lo[c], xyz[c]);
                    hi[c] = std::isnan(xyz[c]) ? NAN : std::max(hi[c], xyz[c]);
                }
            }
            // A full piece ends, and so does one that the next face lies well away from
            // (a copy of a room elsewhere, say), so that no box spans both.
            if (p.count > 0) {
                bool apart = p.count == kPieceFaces * 3;
                const float reach = std::max({p.hi[0] - p.lo[0], p.hi[1] - p.lo[1], p.hi[2] - p.lo[2]});
                for (int c = 0; c < 3; ++c) apart = apart || lo[c] > p.hi[c] + reach || hi[c] < p.lo[c] - reach;
                if (apart) {
                    out.push_back(p);
                    p = Piece{};
                }
            }
            if (p.count == 0) {
                p.first = k;
                p.lo[0] = p.lo[1] = p.lo[2] = INFINITY;
                p.hi[0] = p.hi[1] = p.hi[2] = -INFINITY;
            }
            p.count += 3;
            for (int c = 0; c < 3; ++c) {
                p.lo[c] = std::isnan(lo[c]) ? NAN : std::min(p.lo[c], lo[c]);
                p.hi[c] = std::isnan(hi[c]) ? NAN : std::max(p.hi[c], hi[c]);
            }
        }
        if (p.count > 0) out.push_back(p);
    }
    data.piecesVersion = mesh.vertexVersion;
    ++data.piecesBuilt;
}

// What the occlusion pass needs besides the pieces, made the first time a mesh gets one
// (the meshes that keep being rewritten, the enemies', never do).
void PrepareSheets(GlMeshData& data, const Mesh& mesh) {
    if (data.sheetsBuilt == data.piecesBuilt) return;
    BuildAcross(data, mesh);
    data.projected.assign(mesh.vertices.size(), OcclusionVertex{});
    data.projectedStamp.assign(mesh.vertices.size(), 0);
    data.drawableStamp.assign(data.grouped.size() / 3, 0);
    data.drawableSlot.assign(data.grouped.size() / 3, 0);
    data.faceSubset.assign(data.grouped.size() / 3, 0);
    for (size_t a = 0; a < data.subsets.size(); ++a)
        for (uint32_t k = data.subsets[a].first; k < data.subsets[a].first + data.subsets[a].second; k += 3)
            data.faceSubset[k / 3] = static_cast<uint16_t>(a);
    data.stamp = 0;
    data.sheetsBuilt = data.piecesBuilt;
}

}   // namespace

// The six planes of the view volume in the mesh's own space (clip x and y within
// -w..w, depth within 0..w), from the transform the draw will use.
void GlDevice::UpdateViewPlanes() {
    if (planesVersion_ == vTransform_) return;
    const Matrix m = MatrixMultiply(MatrixMultiply(world_, view_), projection_);
    auto col = [&](int j, float out[4]) {
        for (int r = 0; r < 4; ++r) out[r] = m.m[r][j];
    };
    float cx[4], cy[4], cz[4], cw[4];
    col(0, cx);
    col(1, cy);
    col(2, cz);
    col(3, cw);
    for (int r = 0; r < 4; ++r) {
        planes_[0][r] = cw[r] + cx[r];
        planes_[1][r] = cw[r] - cx[r];
        planes_[2][r] = cw[r] + cy[r];
        planes_[3][r] = cw[r] - cy[r];
        planes_[4][r] = cz[r];
        planes_[5][r] = cw[r] - cz[r];
    }
    planesVersion_ = vTransform_;
}

// Whether every point of the box is outside one plane of the view volume, by more than
// the rounding of the transform: the rasteriser would then clip all of it away.
bool GlDevice::BoxOutsideView(const float lo[3], const float hi[3]) const {
    for (const auto& pl : planes_) {
        float most = pl[3], scale = std::fabs(pl[3]);
        for (int c = 0; c < 3; ++c) {
            most += std::max(pl[c] * lo[c], pl[c] * hi[c]);
            scale += std::fabs(pl[c]) * std::max(std::fabs(lo[c]), std::fabs(hi[c]));
        }
        if (most < -1e-4f * scale - 1e-6f) return true;
    }
    return false;
}

void GlDevice::BindAttributes(const VertexLayout& l, const uint8_t* base, GLsizei stride) {
    uint32_t want = 1u;
    if (l.normal >= 0) want |= 2u;
    if (l.diffuse >= 0) want |= 4u;
    if (l.specular >= 0) want |= 8u;
    if (l.tex >= 0) want |= 16u;
    for (GLuint i = 0; i < 5; ++i) {
        const bool on = want & (1u << i), was = enabledAttribs_ & (1u << i);
        if (on && !was) glEnableVertexAttribArray(i);
        if (!on && was) glDisableVertexAttribArray(i);
    }
    enabledAttribs_ = want;
    // The layout by its offsets, seven bits each (no offset reaches 64), so that vertex
    // formats of the same layout count as one.
    auto at = [](int offset) { return static_cast<uint32_t>(offset + 1) & 0x7Fu; };
    const uint32_t code = (l.pretransformed ? 1u : 0u) | at(l.normal) << 1 | at(l.diffuse) << 8 |
                          at(l.specular) << 15 | at(l.tex) << 22;
    NoteArrays({want, boundArrayBuffer_, base, stride, code});
    glVertexAttribPointer(0, l.pretransformed ? 4 : 3, GL_FLOAT, GL_FALSE, stride, base);
    if (l.normal >= 0) glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, base + l.normal);
    if (l.diffuse >= 0) glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + l.diffuse);
    if (l.specular >= 0) glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + l.specular);
    if (l.tex >= 0) glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, base + l.tex);
}

// The overlays' quads: x, y in pixels and u, v, 16 bytes a vertex.
void GlDevice::Bind2DAttributes(const uint8_t* base) {
    const uint32_t want = 1u | 16u;
    for (GLuint i = 0; i < 5; ++i) {
        const bool on = want & (1u << i), was = enabledAttribs_ & (1u << i);
        if (on && !was) glEnableVertexAttribArray(i);
        if (!on && was) glDisableVertexAttribArray(i);
    }
    enabledAttribs_ = want;
    NoteArrays({want, boundArrayBuffer_, base, 16, GlArrays::kLayout2D});
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, base);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 16, base + 8);
}

void GlDevice::NoteArrays(const GlArrays& arrays) {
    if (arrays == arrays_) return;
    arrays_ = arrays;
    if (arrayChanges_ < kArraysSettle) ++arrayChanges_;
}

// Works out the stencil test once on the CPU for the single value the whole buffer is known to
// hold. After a clear to 0, a reference of 1 with GL_LEQUAL asks 1 <= 0, so no fragment can pass.
bool GlDevice::StencilRejectsAll(const GlFixedState& s) const {
    if (!stencilSaving_ || !s.stencil || stencilKnown_ < 0) return false;
    const GLuint m = s.stencilMask & 0xFF;
    const GLuint ref = static_cast<GLuint>(s.stencilRef) & m, value = static_cast<GLuint>(stencilKnown_) & m;
    bool pass = true;
    // GL puts the reference on the left and the stored value on the right, both masked; swapping
    // them would reverse the four ordered comparisons.
    switch (s.stencilFunc) {
        case GL_NEVER: pass = false; break;
        case GL_LESS: pass = ref < value; break;
        case GL_LEQUAL: pass = ref <= value; break;
        case GL_GREATER: pass = ref > value; break;
        case GL_GEQUAL: pass = ref >= value; break;
        case GL_EQUAL: pass = ref == value; break;
        case GL_NOTEQUAL: pass = ref != value; break;
        default: pass = true; break;
    }
    // A fragment failing the stencil test writes neither colour nor depth, and the
    // stencil only through its fail operation.
    return !pass && (s.stencilFail == GL_KEEP || (s.stencilWriteMask & 0xFF) == 0);
}

bool GlDevice::PrepareDraw(const VertexLayout& layout, uint32_t primitive, const uint8_t* base, GLsizei stride) {
    const PipelineDesc d = Describe(layout, primitive == kPrimitivePoints);
    const GlFixedState fixed = FixedFromStates(AlphaIsOne(d));
    // The darkening quad of a frame without shadow volumes, say: the stencil is still
    // as cleared, and nothing passes.
    if (StencilRejectsAll(fixed)) return false;
    if (fixed.stencil && (fixed.stencilWriteMask & 0xFF) != 0 &&
        (fixed.stencilFail != GL_KEEP || fixed.stencilZFail != GL_KEEP || fixed.stencilPass != GL_KEEP))
        stencilKnown_ = -1;
    GlProgram& p = ProgramFor(d);
    if (current_ != &p) {
        glUseProgram(p.id);
        current_ = &p;
    }
    UploadUniforms(p, d);
    SyncFixed(fixed);
    if (d.stage[0].texture) BindStageTexture(0, textures_[0], false);
    if (d.stage[1].texture) BindStageTexture(1, textures_[1], false);
    BindAttributes(layout, base, stride);
    if (!combinationsOut_.empty() || slowDrawMs_ > 0) {
        GlSampling stages[2];
        for (int i = 0; i < 2; ++i)
            if (d.stage[i].texture) {
                const GlTexture& t = *textures_[i];
                stages[i] =
                    GlSampling::Of(t.width, t.height, t.levels, t.minFilter, t.magFilter, t.wrapS, t.wrapT);
            }
        const ProgramKey key = d.Pack();
        NoteCombination(CombinationOf(&key, primitive, base == nullptr, stages));
    }
    resolved_ = false;
    return true;
}

// Turns a primitive count into a vertex count: two triangles take 6 vertices as a list but 4 as a
// strip or fan. An unlisted type gives 0 and leaves mode alone, and the caller then draws nothing.
static GLsizei VertexCount(PrimitiveType type, uint32_t n, GLenum* mode) {
    switch (type) {
        case PrimitiveType::PointList: *mode = GL_POINTS; return static_cast<GLsizei>(n);
        case PrimitiveType::LineList: *mode = GL_LINES; return static_cast<GLsizei>(n * 2);
        case PrimitiveType::LineStrip: *mode = GL_LINE_STRIP; return static_cast<GLsizei>(n + 1);
        case PrimitiveType::TriangleList: *mode = GL_TRIANGLES; return static_cast<GLsizei>(n * 3);
        case PrimitiveType::TriangleStrip: *mode = GL_TRIANGLE_STRIP; return static_cast<GLsizei>(n + 2);
        case PrimitiveType::TriangleFan: *mode = GL_TRIANGLE_FAN; return static_cast<GLsizei>(n + 2);
    }
    return 0;
}

void GlDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* data, uint32_t stride) {
    if (primitiveCount == 0) return;
    if (!data) throw DeviceError("DrawPrimitiveUP without vertex data");
    if (primitiveCount > (1u << 24)) throw DeviceError("DrawPrimitiveUP: too many primitives");
    const VertexLayout layout = LayoutOf(fvf_);
    if (!layout.valid)
        throw DeviceError("DrawPrimitiveUP: vertex format " + std::to_string(fvf_) + " has no position");
    if (stride < static_cast<uint32_t>(layout.size))
        throw DeviceError("DrawPrimitiveUP: stride " + std::to_string(stride) +
                          " is smaller than the vertex format's " + std::to_string(layout.size) + " bytes");
    GLenum mode = GL_POINTS;
    const GLsizei count = VertexCount(type, primitiveCount, &mode);
    if (count <= 0) return;
    if (boundArrayBuffer_) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        boundArrayBuffer_ = 0;
    }
    const uint32_t primitive = mode == GL_POINTS                             ? kPrimitivePoints
                               : (mode == GL_LINES || mode == GL_LINE_STRIP) ? kPrimitiveLines
                                                                             : kPrimitiveTriangles;
    if (!PrepareDraw(layout, primitive, static_cast<const uint8_t*>(data), static_cast<GLsizei>(stride))) return;
    const SlowDrawTimer timer(*this);
    glDrawArrays(mode, 0, count);
}

// The mesh's GL copy, made or brought up to date, its vertex buffer bound; null for a
// mesh with nothing to draw.
GlMeshData* GlDevice::MeshData(const Mesh& mesh) {
    if (mesh.vertices.empty() || mesh.indices.size() < 3) return nullptr;
    auto data = std::static_pointer_cast<GlMeshData>(mesh.backendData);
    const bool ours = data && !data->life.expired() && data->life.lock() == life_;
    if (!ours) {
        data = std::make_shared<GlMeshData>();
        data->life = life_;
        mesh.backendData = data;
    }
    // A mesh without attribute ids is one subset, 0.
    const bool noAttributes = mesh.attributes.empty();
    const size_t faces =
        noAttributes ? mesh.indices.size() / 3 : std::min(mesh.indices.size() / 3, mesh.attributes.size());
    auto attrOf = [&](size_t f) { return noAttributes ? 0u : mesh.attributes[f]; };
    if (!data->ibo || data->faceCount != faces || data->indexCount != mesh.indices.size()) {
        // Group faces by attribute, keeping their order; faces that name a vertex
        // outside the buffer are dropped rather than read out of bounds.
        uint32_t maxAttr = 0;
        for (size_t f = 0; f < faces; ++f) maxAttr = std::max(maxAttr, attrOf(f));
        maxAttr = std::min<uint32_t>(maxAttr, 65535);
        std::vector<std::vector<uint16_t>> groups(maxAttr + 1);
        const size_t nv = mesh.vertices.size();
        for (size_t f = 0; f < faces; ++f) {
            const uint16_t* t = &mesh.indices[f * 3];
            const uint32_t a = attrOf(f);
            if (t[0] >= nv || t[1] >= nv || t[2] >= nv || a > maxAttr) continue;
            groups[a].insert(groups[a].end(), t, t + 3);
        }
        std::vector<uint16_t> all;
        data->subsets.assign(groups.size(), {0, 0});
        for (size_t a = 0; a < groups.size(); ++a) {
            data->subsets[a] = {static_cast<uint32_t>(all.size()), static_cast<uint32_t>(groups[a].size())};
            all.insert(all.end(), groups[a].begin(), groups[a].end());
        }
        data->grouped = all;
        data->piecesVersion = ~0ull;
        if (!data->ibo) glGenBuffers(1, &data->ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, data->ibo);
        boundElementBuffer_ = data->ibo;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * 2),
                     all.empty() ? nullptr : all.data(), GL_STATIC_DRAW);
        data->faceCount = faces;
        data->indexCount = mesh.indices.size();
    }
    if (!data->vbo) glGenBuffers(1, &data->vbo);
    if (boundArrayBuffer_ != data->vbo) {
        glBindBuffer(GL_ARRAY_BUFFER, data->vbo);
        boundArrayBuffer_ = data->vbo;
    }
    if (data->version != mesh.vertexVersion || data->vertexCount != mesh.vertices.size()) {
        // Meshes rewritten every frame (enemies, weapon) switch to a streaming buffer.
        ++data->uploads;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)),
                     mesh.vertices.data(), data->uploads > 2 ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        data->version = mesh.vertexVersion;
        data->vertexCount = mesh.vertices.size();
    }
    // Only meshes that keep their vertices are worth boxes; the streamed ones change
    // every frame.
    if (cullSaving_ && data->uploads <= 2 && data->piecesVersion != mesh.vertexVersion) BuildPieces(*data, mesh);
    return data.get();
}

void GlDevice::DrawMeshSubset(const Mesh& mesh, uint32_t subset) {
    // Drawing a mesh leaves its vertex format in effect, as the original's did.
    fvf_ = Fvf::Mesh;
    GlMeshData* data = MeshData(mesh);
    if (!data) return;
    if (subset >= data->subsets.size() || data->subsets[subset].second == 0) return;
    const bool split = cullSaving_ && data->uploads <= 2;
    const std::vector<Piece>* pieces = split ? &data->pieces[subset] : nullptr;
    // DrawMeshSubsets has decided which pieces are shown.
    const bool decided = occluding_ == &mesh;
    drawCounts_.clear();
    drawOffsets_.clear();
    // A subset of one piece is drawn whole: its box serves the occlusion buffer only.
    if (pieces && pieces->size() > 1) {
        if (!decided) UpdateViewPlanes();
        for (const Piece& p : *pieces) {
            if (decided ? !p.shown : BoxOutsideView(p.lo, p.hi)) continue;
            const uintptr_t offset = static_cast<uintptr_t>(p.first) * 2;
            // Neighbouring pieces in view join into one range.
            if (!drawCounts_.empty() && reinterpret_cast<uintptr_t>(drawOffsets_.back()) +
                                                static_cast<uintptr_t>(drawCounts_.back()) * 2 ==
                                            offset) {
                drawCounts_.back() += static_cast<GLsizei>(p.count);
            } else {
                drawCounts_.push_back(static_cast<GLsizei>(p.count));
                drawOffsets_.push_back(reinterpret_cast<const void*>(offset));
            }
        }
        if (drawCounts_.empty()) return;
    }
    if (boundElementBuffer_ != data->ibo) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, data->ibo);
        boundElementBuffer_ = data->ibo;
    }
    if (!PrepareDraw(LayoutOf(Fvf::Mesh), kPrimitiveTriangles, nullptr, sizeof(MeshVertex))) return;
    const SlowDrawTimer timer(*this);
    if (!drawCounts_.empty()) {
        glMultiDrawElements(GL_TRIANGLES, drawCounts_.data(), GL_UNSIGNED_SHORT, drawOffsets_.data(),
                            static_cast<GLsizei>(drawCounts_.size()));
        return;
    }
    const auto [first, count] = data->subsets[subset];
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * 2));
}

void GlDevice::DrawMeshSubsets(const Mesh& mesh, const SubsetLook* looks, uint32_t count) {
    GlMeshData* data = occlusionSaving_ && mesh.device == this && count > 0 ? MeshData(mesh) : nullptr;
    if (data && PrepareOcclusion(mesh, *data, looks, count)) occluding_ = &mesh;
    Device::DrawMeshSubsets(mesh, looks, count);
    occluding_ = nullptr;
}

// Decides which pieces of the subsets about to be drawn are shown: those in view,
// less those hidden behind the faces of subsets that replace colour and depth (see
// occlusion.h). False when the mesh is not worth it or nothing can be hidden.
bool GlDevice::PrepareOcclusion(const Mesh& mesh, GlMeshData& data, const SubsetLook* looks, uint32_t count) {
    if (samples_ > 0 || !cullSaving_ || data.uploads > 2 || data.piecesVersion != mesh.vertexVersion) return false;
    const size_t n = std::min<size_t>(count, data.subsets.size());
    size_t pieceCount = 0;
    for (size_t i = 0; i < n; ++i) pieceCount += data.pieces[i].size();
    if (pieceCount < kOcclusionPieces) return false;
    PrepareSheets(data, mesh);

    // Each subset's state as its draw will see it: only its texture and material differ.
    const GlTexture* const texture = textures_[0];
    const Material material = material_;
    const VertexLayout layout = LayoutOf(Fvf::Mesh);
    opaqueSubsets_.assign(n, 0);
    programOf_.resize(n);
    bool anyOpaque = false;
    int keep = 0;
    for (size_t i = 0; i < n; ++i) {
        textures_[0] = dynamic_cast<const GlTexture*>(looks[i].texture);
        if (looks[i].material) material_ = *looks[i].material;
        const PipelineDesc d = Describe(layout, false);
        const GlFixedState s = FixedFromStates(AlphaIsOne(d));
        programOf_[i] = d.Pack();
        // GL culls its front faces, the counter-clockwise ones, for the game's CCW mode.
        keep = !s.cull ? 0 : s.cullFace == GL_FRONT ? -1 : 1;
        const bool opaque = s.depthTest && (s.depthFunc == GL_LESS || s.depthFunc == GL_LEQUAL) && s.depthWrite &&
                            s.colorWrite && !s.blend && !s.stencil && d.alphaFunc == 0 &&
                            s.polygonMode == GL_FILL && !s.scissor;
        opaqueSubsets_[i] = opaque ? 1 : 0;
        anyOpaque = anyOpaque || opaque;
    }
    textures_[0] = texture;
    material_ = material;
    if (!anyOpaque) return false;

    const Matrix mvp = MatrixMultiply(MatrixMultiply(world_, view_), projection_);
    occlusion_.Reset(width_, height_, mvp.m, snap_);
    UpdateViewPlanes();
    if (++data.stamp == 0) {
        std::fill(data.projectedStamp.begin(), data.projectedStamp.end(), 0);
        std::fill(data.drawableStamp.begin(), data.drawableStamp.end(), 0);
        data.stamp = 1;
    }
    const uint32_t stamp = data.stamp;
    auto corner = [&](uint16_t v) -> const OcclusionVertex* {
        if (data.projectedStamp[v] != stamp) {
            const MeshVertex& mv = mesh.vertices[v];
            data.projected[v] = occlusion_.Project(mv.x, mv.y, mv.z);
            data.projectedStamp[v] = stamp;
        }
        return &data.projected[v];
    };
    // The faces of opaque pieces in view that the rasteriser surely draws whole.
    occluderFaces_.clear();
    for (size_t i = 0; i < n; ++i) {
        for (Piece& p : data.pieces[i]) {
            p.shown = !BoxOutsideView(p.lo, p.hi);
            if (!p.shown) continue;
            ++pieceCounts_.inView;
            if (!opaqueSubsets_[i]) {
                occlusion_.Open(p.lo, p.hi);
                continue;
            }
            // Any faces drawn will do as occluders; those of a piece hidden last time
            // lie behind others and are left to them.
            if (p.wasHidden) continue;
            for (uint32_t f = p.first / 3; f < (p.first + p.count) / 3; ++f) {
                const uint16_t* t = &data.grouped[static_cast<size_t>(f) * 3];
                const OcclusionVertex* const v[3] = {corner(t[0]), corner(t[1]), corner(t[2])};
                if (!OcclusionBuffer::Drawable(v, keep)) continue;
                data.drawableStamp[f] = stamp;
                occluderFaces_.push_back(f);
            }
        }
    }
    // Sheets: faces joined where an edge is shared with a drawable face drawn by the
    // same program, the right way round.
    const size_t faces = occluderFaces_.size();
    sheetOf_.resize(faces);
    rims_.assign(faces, 0);
    for (size_t j = 0; j < faces; ++j) {
        sheetOf_[j] = static_cast<uint32_t>(j);
        data.drawableSlot[occluderFaces_[j]] = static_cast<uint32_t>(j);
    }
    auto root = [&](uint32_t j) {
        while (sheetOf_[j] != j) j = sheetOf_[j] = sheetOf_[sheetOf_[j]];
        return j;
    };
    for (size_t j = 0; j < faces; ++j) {
        const uint32_t f = occluderFaces_[j];
        const uint16_t* t = &data.grouped[static_cast<size_t>(f) * 3];
        const OcclusionVertex* const v[3] = {&data.projected[t[0]], &data.projected[t[1]], &data.projected[t[2]]};
        for (int k = 0; k < 3; ++k) {
            const int32_t a = data.across[static_cast<size_t>(f) * 3 + static_cast<size_t>(k)];
            const uint32_t g = a >= 0 ? static_cast<uint32_t>(a) / 3 : 0;
            const bool joined =
                a >= 0 && data.drawableStamp[g] == stamp &&
                programOf_[data.faceSubset[g]] == programOf_[data.faceSubset[f]] &&
                OcclusionBuffer::SideBySide(v, k, data.projected[data.grouped[static_cast<size_t>(a)]]);
            if (!joined) {
                rims_[j] |= static_cast<uint8_t>(1u << k);
                continue;
            }
            const uint32_t x = root(static_cast<uint32_t>(j)), y = root(data.drawableSlot[g]);
            if (x != y) sheetOf_[std::max(x, y)] = std::min(x, y);
        }
    }
    // Each sheet's faces together; the sheets nearest first, so that farther ones
    // find the cells they lie in covered already and are passed over. A sheet's root
    // is its lowest face, so it comes first.
    sheetRoot_.resize(faces);
    sheetStart_.assign(faces + 1, 0);
    for (size_t j = 0; j < faces; ++j) {
        sheetRoot_[j] = root(static_cast<uint32_t>(j));
        ++sheetStart_[sheetRoot_[j] + 1];
    }
    for (size_t j = 0; j < faces; ++j) sheetStart_[j + 1] += sheetStart_[j];
    sheetOf_.assign(sheetStart_.begin(), sheetStart_.end() - 1);   // now: where each sheet's next face goes
    sheetIndex_.resize(faces);
    sheetCorners_.resize(faces * 3);
    sheetRims_.resize(faces);
    sheets_.clear();
    for (size_t j = 0; j < faces; ++j) {
        const uint32_t r = sheetRoot_[j];
        if (r == j) {
            sheetIndex_[r] = static_cast<uint32_t>(sheets_.size());
            sheets_.push_back({sheetStart_[r], sheetStart_[r + 1], INFINITY});
        }
        OcclusionSheet& sheet = sheets_[sheetIndex_[r]];
        const uint32_t at = sheetOf_[r]++;
        const uint16_t* t = &data.grouped[static_cast<size_t>(occluderFaces_[j]) * 3];
        for (int k = 0; k < 3; ++k) {
            const OcclusionVertex* v = &data.projected[t[k]];
            sheetCorners_[static_cast<size_t>(at) * 3 + static_cast<size_t>(k)] = v;
            sheet.nearest = std::min(sheet.nearest, v->z);
        }
        sheetRims_[at] = rims_[j];
    }
    std::sort(sheets_.begin(), sheets_.end(),
              [](const OcclusionSheet& a, const OcclusionSheet& b) { return a.nearest < b.nearest; });
    for (const OcclusionSheet& sheet : sheets_)
        occlusion_.AddSheet(&sheetCorners_[static_cast<size_t>(sheet.begin) * 3], &sheetRims_[sheet.begin],
                            sheet.end - sheet.begin);
    for (size_t i = 0; i < n; ++i) {
        if (!opaqueSubsets_[i] || data.pieces[i].size() < 2) continue;
        for (Piece& p : data.pieces[i]) {
            p.wasHidden = p.shown && occlusion_.Hides(p.lo, p.hi);
            if (!p.wasHidden) continue;
            p.shown = false;
            ++pieceCounts_.hidden;
        }
    }
    return true;
}
