// Draws: vertex arrays from memory and meshes kept in GL buffers.
#include "platform/gfx/gl/gl_device.h"
#include <algorithm>
#include <cmath>
#include <memory>
#include "platform/gfx/maths.h"

namespace {

// Faces of one piece: a run of this many faces in drawing order, with its box. Runs of
// a subset keep the order faces are drawn in, so leaving some out changes nothing else.
constexpr uint32_t kPieceFaces = 32;

struct Piece {
    uint32_t first = 0, count = 0;   // index range within the mesh's index buffer
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
};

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
    std::vector<std::vector<Piece>> pieces;   // per subset; empty: draw it whole
    uint64_t piecesVersion = ~0ull;
    ~GlMeshData() {
        if (life.expired()) return;
        if (vbo) glDeleteBuffers(1, &vbo);
        if (ibo) glDeleteBuffers(1, &ibo);
    }
};

void BuildPieces(GlMeshData& data, const Mesh& mesh) {
    data.pieces.assign(data.subsets.size(), {});
    for (size_t a = 0; a < data.subsets.size(); ++a) {
        const auto [first, count] = data.subsets[a];
        const uint32_t faces = count / 3;
        if (faces <= kPieceFaces) continue;   // one piece: nothing to leave out
        auto& out = data.pieces[a];
        for (uint32_t f = 0; f < faces; f += kPieceFaces) {
            Piece p;
            p.first = first + f * 3;
            p.count = std::min(kPieceFaces, faces - f) * 3;
            p.lo[0] = p.lo[1] = p.lo[2] = INFINITY;
            p.hi[0] = p.hi[1] = p.hi[2] = -INFINITY;
            for (uint32_t k = p.first; k < p.first + p.count; ++k) {
                const MeshVertex& v = mesh.vertices[data.grouped[k]];
                const float xyz[3] = {v.x, v.y, v.z};
                for (int c = 0; c < 3; ++c) {
                    // A NaN coordinate makes the box NaN, which is never left out.
                    p.lo[c] = std::isnan(xyz[c]) ? NAN : std::min(p.lo[c], xyz[c]);
                    p.hi[c] = std::isnan(xyz[c]) ? NAN : std::max(p.hi[c], xyz[c]);
                }
            }
            out.push_back(p);
        }
    }
    data.piecesVersion = mesh.vertexVersion;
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

bool GlDevice::StencilRejectsAll(const GlFixedState& s) const {
    if (!stencilSaving_ || !s.stencil || stencilKnown_ < 0) return false;
    const GLuint m = s.stencilMask & 0xFF;
    const GLuint ref = static_cast<GLuint>(s.stencilRef) & m, value = static_cast<GLuint>(stencilKnown_) & m;
    bool pass = true;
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

void GlDevice::DrawMeshSubset(const Mesh& mesh, uint32_t subset) {
    // Drawing a mesh leaves its vertex format in effect, as the original's did.
    fvf_ = Fvf::Mesh;
    if (mesh.vertices.empty() || mesh.indices.size() < 3) return;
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
    if (subset >= data->subsets.size() || data->subsets[subset].second == 0) return;
    // Only meshes that keep their vertices are worth boxes; the streamed ones change
    // every frame.
    const bool split = cullSaving_ && data->uploads <= 2;
    if (split && data->piecesVersion != mesh.vertexVersion) BuildPieces(*data, mesh);
    const std::vector<Piece>* pieces = split ? &data->pieces[subset] : nullptr;
    drawCounts_.clear();
    drawOffsets_.clear();
    if (pieces && !pieces->empty()) {
        UpdateViewPlanes();
        for (const Piece& p : *pieces) {
            if (BoxOutsideView(p.lo, p.hi)) continue;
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
