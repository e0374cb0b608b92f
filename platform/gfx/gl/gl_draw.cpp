// Draws: vertex arrays from memory and meshes kept in GL buffers.
#include "platform/gfx/gl/gl_device.h"
#include <algorithm>
#include <memory>

namespace {

// GL copy of a mesh, in mesh.backendData. Faces are regrouped by attribute once
// (stable, so each subset keeps the file's face order) and each subset is a range.
struct GlMeshData {
    // Draws set this from the device's own token, and comparing it with the current device's shows
    // whether these buffer names belong to the context in use.
    std::weak_ptr<GlContextLife> life;
    GLuint vbo = 0, ibo = 0;
    // Together with vertexCount this says which vertices the buffer holds. vertexCount starts at 0
    // and empty meshes are never drawn, so the first draw always uploads.
    uint64_t version = ~0ull;
    size_t vertexCount = 0, indexCount = 0, faceCount = 0;
    int uploads = 0;
    // Indexed by attribute id; the first index counts indices, not bytes.
    std::vector<std::pair<uint32_t, uint32_t>> subsets;  // first index, index count
    ~GlMeshData() {
        if (life.expired()) return;
        if (vbo) glDeleteBuffers(1, &vbo);
        if (ibo) glDeleteBuffers(1, &ibo);
    }
};

}  // namespace

// Slots are fixed: 0 position, 1 normal, 2 diffuse, 3 specular, 4 texture coordinates. GL records
// the array buffer bound at each pointer call, so the caller must bind its buffer, or none,
// beforehand; base is then an offset or a real address.
void GlDevice::BindAttributes(const VertexLayout& l, const uint8_t* base, GLsizei stride) {
    uint32_t want = 1u;
    if (l.normal >= 0) want |= 2u;
    if (l.diffuse >= 0) want |= 4u;
    if (l.specular >= 0) want |= 8u;
    if (l.tex >= 0) want |= 16u;
    for (GLuint i = 0; i < 5; ++i) {
        // Only the difference from the last draw is switched. Going from position, diffuse and
        // texture (21) to position, normal and texture (19) enables slot 1 and disables slot 2.
        const bool on = want & (1u << i), was = enabledAttribs_ & (1u << i);
        if (on && !was) glEnableVertexAttribArray(i);
        if (!on && was) glDisableVertexAttribArray(i);
    }
    enabledAttribs_ = want;
    glVertexAttribPointer(0, l.pretransformed ? 4 : 3, GL_FLOAT, GL_FALSE, stride, base);
    if (l.normal >= 0) glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, base + l.normal);
    if (l.diffuse >= 0) glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + l.diffuse);
    if (l.specular >= 0) glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + l.specular);
    if (l.tex >= 0) glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, base + l.tex);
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

bool GlDevice::PrepareDraw(const VertexLayout& layout, bool points, const uint8_t* base,
                           GLsizei stride) {
    const PipelineDesc d = Describe(layout, points);
    const GlFixedState fixed = FixedFromStates(AlphaIsOne(d));
    // The darkening quad of a frame without shadow volumes, say: the stencil is still
    // as cleared, and nothing passes.
    if (StencilRejectsAll(fixed)) return false;
    // Any operation that may write makes the buffer's contents unknown until they are set again.
    // This follows the rejection test, so a skipped draw keeps the known value and later draws can
    // be skipped too.
    if (fixed.stencil && (fixed.stencilWriteMask & 0xFF) != 0 &&
        (fixed.stencilFail != GL_KEEP || fixed.stencilZFail != GL_KEEP || fixed.stencilPass != GL_KEEP))
        stencilKnown_ = -1;
    GlProgram& p = ProgramFor(d);
    // Programs are compared by address, which works because elements of an unordered_map stay put
    // as it grows.
    if (current_ != &p) {
        glUseProgram(p.id);
        current_ = &p;
    }
    // Uniform calls act on the program in use, so this has to follow glUseProgram.
    UploadUniforms(p, d);
    SyncFixed(fixed);
    if (d.stage[0].texture) BindStageTexture(0, textures_[0], false);
    if (d.stage[1].texture) BindStageTexture(1, textures_[1], false);
    BindAttributes(layout, base, stride);
    // Any earlier resolve is out of date once a draw goes ahead; a rejected draw returns before
    // this and leaves it valid.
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

void GlDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* data,
                               uint32_t stride) {
    if (primitiveCount == 0) return;
    if (!data) throw DeviceError("DrawPrimitiveUP without vertex data");
    // Keeps the vertex count within GLsizei: 2^24 triangles in a list need 50,331,648 vertices,
    // while much larger counts would wrap in the 32-bit multiplication.
    if (primitiveCount > (1u << 24)) throw DeviceError("DrawPrimitiveUP: too many primitives");
    const VertexLayout layout = LayoutOf(fvf_);
    if (!layout.valid) throw DeviceError("DrawPrimitiveUP: vertex format " + std::to_string(fvf_) +
                                         " has no position");
    if (stride < static_cast<uint32_t>(layout.size))
        throw DeviceError("DrawPrimitiveUP: stride " + std::to_string(stride) +
                          " is smaller than the vertex format's " + std::to_string(layout.size) +
                          " bytes");
    GLenum mode = GL_POINTS;
    const GLsizei count = VertexCount(type, primitiveCount, &mode);
    if (count <= 0) return;
    // With a buffer bound, GL would read the data address as an offset into it, so this must come
    // before PrepareDraw sets the attribute pointers.
    if (boundArrayBuffer_) { glBindBuffer(GL_ARRAY_BUFFER, 0); boundArrayBuffer_ = 0; }
    if (!PrepareDraw(layout, mode == GL_POINTS, static_cast<const uint8_t*>(data),
                     static_cast<GLsizei>(stride)))
        return;
    glDrawArrays(mode, 0, count);
}

void GlDevice::DrawMeshSubset(const Mesh& mesh, uint32_t subset) {
    // Drawing a mesh leaves its vertex format in effect, as the original's did.
    fvf_ = Fvf::Mesh;
    if (mesh.vertices.empty() || mesh.indices.size() < 3) return;
    // The cast is unchecked, so while this device draws, backendData must hold a GlMeshData or
    // nothing.
    auto data = std::static_pointer_cast<GlMeshData>(mesh.backendData);
    // Buffer names mean nothing outside the context that made them, so a mesh last drawn by
    // another device gets a fresh copy.
    const bool ours = data && !data->life.expired() && data->life.lock() == life_;
    if (!ours) {
        data = std::make_shared<GlMeshData>();
        data->life = life_;
        mesh.backendData = data;
    }
    // A mesh without attribute ids is one subset, 0.
    const bool noAttributes = mesh.attributes.empty();
    // Leftover indices that do not fill a triangle are ignored, and so are faces beyond the
    // attribute list: 7 indices make 2 faces at most.
    const size_t faces = noAttributes ? mesh.indices.size() / 3
                                      : std::min(mesh.indices.size() / 3, mesh.attributes.size());
    auto attrOf = [&](size_t f) { return noAttributes ? 0u : mesh.attributes[f]; };
    // The grouping is taken as fixed while the face and index counts stay the same; vertexVersion
    // governs the vertex buffer only.
    if (!data->ibo || data->faceCount != faces || data->indexCount != mesh.indices.size()) {
        // Group faces by attribute, keeping their order; faces that name a vertex
        // outside the buffer are dropped rather than read out of bounds.
        uint32_t maxAttr = 0;
        for (size_t f = 0; f < faces; ++f) maxAttr = std::max(maxAttr, attrOf(f));
        // Bounds the group table at 65,536 entries however large an id is; faces with a higher id
        // are dropped below.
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
            // Faces with attributes 1, 0, 1 become subset 0 = {0, 3} and subset 1 = {3, 6}, with
            // face 1 stored first, then faces 0 and 2.
            data->subsets[a] = {static_cast<uint32_t>(all.size()), static_cast<uint32_t>(groups[a].size())};
            all.insert(all.end(), groups[a].begin(), groups[a].end());
        }
        if (!data->ibo) glGenBuffers(1, &data->ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, data->ibo);
        // The mirror must follow every bind, or a later draw would skip a bind it needs.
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
        // The first two uploads are hinted static, and from the third on the buffer counts as
        // streaming.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)),
                     mesh.vertices.data(), data->uploads > 2 ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        data->version = mesh.vertexVersion;
        data->vertexCount = mesh.vertices.size();
    }
    // An id past the table or a group with no faces draws nothing, though the buffers above are
    // already up to date by then.
    if (subset >= data->subsets.size() || data->subsets[subset].second == 0) return;
    if (boundElementBuffer_ != data->ibo) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, data->ibo);
        boundElementBuffer_ = data->ibo;
    }
    // The null base makes every attribute pointer an offset into the vertex buffer bound above.
    if (!PrepareDraw(LayoutOf(Fvf::Mesh), false, nullptr, sizeof(MeshVertex))) return;
    const auto [first, count] = data->subsets[subset];
    // GL wants a byte offset into the index buffer, so a subset starting at index 3 begins at byte
    // 6.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * 2));
}
