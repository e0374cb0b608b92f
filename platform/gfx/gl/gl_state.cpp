// State translation: the setters record the game's states, and a draw turns
// them into a program (generated and cached per combination), its uniforms and
// the fixed GL states, touching GL only where something changed.
#include "platform/gfx/gl/gl_device.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "platform/gfx/maths.h"

namespace {

// A raw index into rs_. SetRenderState cannot name it in its switch and has to compare numbers,
// InitStates seeds it by hand, and UploadUniforms reads it without RsFloat.
constexpr uint32_t kPointSizeMax = 166;   // render state, not used by the game

// GL numbers its eight comparisons consecutively from GL_NEVER to GL_ALWAYS, in the same order as
// values 1 to 8, so an offset is enough: 4 gives GL_NEVER + 3, which is GL_LEQUAL. Zero and
// anything above 8 pass every test.
GLenum CmpToGl(uint32_t v) { return (v >= 1 && v <= 8) ? GL_NEVER + (v - 1) : GL_ALWAYS; }

// Values 12 and 13 describe a pair of factors, not one, so FixedFromStates rewrites them before
// calling this. An unknown value falls back to GL_ONE.
GLenum BlendToGl(uint32_t v) {
    switch (v) {
        case Blend::Zero: return GL_ZERO;
        case Blend::One: return GL_ONE;
        case Blend::SrcColor: return GL_SRC_COLOR;
        case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case Blend::SrcAlpha: return GL_SRC_ALPHA;
        case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case Blend::DestAlpha: return GL_DST_ALPHA;
        case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case Blend::DestColor: return GL_DST_COLOR;
        case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
        case 11: return GL_SRC_ALPHA_SATURATE;
        default: return GL_ONE;
    }
}

// The saturating operations go to GL_INCR and GL_DECR, which clamp at the ends of the range; the
// plain ones need the _WRAP forms. Unknown values, zero included, leave the stencil alone.
GLenum StencilOpToGl(uint32_t v) {
    switch (v) {
        case StencilOp::Zero: return GL_ZERO;
        case StencilOp::Replace: return GL_REPLACE;
        case StencilOp::IncrSat: return GL_INCR;
        case StencilOp::DecrSat: return GL_DECR;
        case StencilOp::Invert: return GL_INVERT;
        case StencilOp::Incr: return GL_INCR_WRAP;
        case StencilOp::Decr: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

// A location is -1 when the linked program has no such active uniform, which is normal here
// because each generated program uses only part of the set.
void Upload(GLint loc, const ColorValue& c) {
    if (loc >= 0) glUniform4f(loc, c.r, c.g, c.b, c.a);
}

// 3x3 inverse transpose of the upper-left of m, in the same row-vector layout.
void NormalMatrix(const Matrix& m, float out[9]) {
    // A, B and C are the cofactors of the first row, and the determinant is expanded along that
    // row, so they serve twice. A scale of (2, 1, 1) has determinant 2 and cofactors 1, 2, 2 on
    // the diagonal, giving 0.5, 1, 1: normals lean the opposite way to the stretch and stay
    // perpendicular to the surface.
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    // A flattened matrix has no inverse, so the plain 3x3 is copied instead of dividing by zero.
    // The threshold is absolute: a uniform scale of 1e-7 has determinant 1e-21 and takes this path
    // too, which still leaves the direction right and only changes the length.
    if (std::fabs(det) < 1e-20f) {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) out[r * 3 + k] = m.m[r][k];
        return;
    }
    const float inv = 1.0f / det;
    // The inverse transpose is the cofactor matrix over the determinant.
    // clang-format off
    const float cof[9] = {A, B, C,
                          -(b * i - c * h), a * i - c * g, -(a * h - b * g),
                          b * f - c * e, -(a * f - c * d), a * e - b * d};
    // clang-format on
    for (int k = 0; k < 9; ++k) out[k] = cof[k] * inv;
}

// Row vector times matrix with w taken as 1, so row 3 adds the translation. There is no divide by
// w, which limits it to affine matrices such as a view matrix.
Vector3 TransformPoint(const Vector3& p, const Matrix& m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// Leaves out row 3, since a direction must not move with the translation. Any scale in the matrix
// still changes its length, so UploadUniforms normalises afterwards.
Vector3 TransformDir(const Vector3& p, const Matrix& m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2]};
}

}   // namespace

// Needs a current GL context, with autoDepth_ and haveProvoking_ already decided. Only the listed
// states are assigned; the others keep what rs_ held before. Float states are stored as bit
// patterns because RsFloat reads them back that way.
void GlDevice::InitStates() {
    // The defaults of the pipeline the game was written against.
    auto set = [&](RenderState s, uint32_t v) { rs_[static_cast<uint32_t>(s)] = v; };
    // Depth testing starts on only when the device was made with a depth buffer.
    set(RenderState::ZEnable, autoDepth_ ? 1 : 0);
    set(RenderState::FillMode, 3);
    set(RenderState::ShadeMode, Shade::Gouraud);
    set(RenderState::ZWriteEnable, 1);
    set(RenderState::SrcBlend, Blend::One);
    set(RenderState::DestBlend, Blend::Zero);
    set(RenderState::CullMode, Cull::CCW);
    set(RenderState::ZFunc, Cmp::LessEqual);
    set(RenderState::AlphaFunc, Cmp::Always);
    set(RenderState::FogEnd, FloatBitsU(1.0f));
    set(RenderState::FogDensity, FloatBitsU(1.0f));
    set(RenderState::StencilFail, StencilOp::Keep);
    set(RenderState::StencilZFail, StencilOp::Keep);
    set(RenderState::StencilPass, StencilOp::Keep);
    set(RenderState::StencilFunc, Cmp::Always);
    set(RenderState::StencilMask, 0xFFFFFFFFu);
    set(RenderState::StencilWriteMask, 0xFFFFFFFFu);
    set(RenderState::TextureFactor, 0xFFFFFFFFu);
    set(RenderState::Lighting, 1);
    set(RenderState::ColorVertex, 1);
    set(RenderState::PointSize, FloatBitsU(1.0f));
    set(RenderState::PointSizeMin, FloatBitsU(1.0f));
    set(RenderState::PointScaleA, FloatBitsU(1.0f));
    set(RenderState::MultisampleAntialias, 1);
    rs_[kPointSizeMax] = FloatBitsU(64.0f);
    // Stage 0 multiplies texture by the incoming colour and takes alpha from the texture alone;
    // stage 1 starts disabled. Each stage reads the texture coordinate set with its own number.
    for (int s = 0; s < 2; ++s) {
        auto& t = tss_[s];
        t[static_cast<uint32_t>(TextureStageState::ColorOp)] = s == 0 ? TexOp::Modulate : TexOp::Disable;
        t[static_cast<uint32_t>(TextureStageState::ColorArg1)] = TexArg::Texture;
        t[static_cast<uint32_t>(TextureStageState::ColorArg2)] = TexArg::Current;
        t[static_cast<uint32_t>(TextureStageState::AlphaOp)] = s == 0 ? TexOp::SelectArg1 : TexOp::Disable;
        t[static_cast<uint32_t>(TextureStageState::AlphaArg1)] = TexArg::Texture;
        t[static_cast<uint32_t>(TextureStageState::AlphaArg2)] = TexArg::Current;
        t[static_cast<uint32_t>(TextureStageState::TexCoordIndex)] = static_cast<uint32_t>(s);
        t[static_cast<uint32_t>(TextureStageState::AddressU)] = 1;
        t[static_cast<uint32_t>(TextureStageState::AddressV)] = 1;
        t[static_cast<uint32_t>(TextureStageState::MagFilter)] = TexFilter::Point;
        t[static_cast<uint32_t>(TextureStageState::MinFilter)] = TexFilter::Point;
        t[static_cast<uint32_t>(TextureStageState::MipFilter)] = TexFilter::None;
    }
    world_ = view_ = projection_ = MatrixIdentity();
    for (Light& l : lights_) {
        // A light enabled before it was ever set is white and directional along +z.
        l.type = LightType::Directional;
        // The alpha of 0 has no effect, as UploadUniforms sends only the red, green and blue of a
        // light.
        l.diffuse = {1, 1, 1, 0};
        l.direction = {0, 0, 1};
    }

    // GL side: the states that never change.
    glEnable(GL_POINT_SPRITE);
    // Without this GL ignores the size a vertex shader writes and uses the fixed point size.
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_FALSE);
    glFrontFace(GL_CCW);
    // The first vertex of a triangle colours it under flat shading, as on the original.
    if (haveProvoking_) glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Rows are tightly packed. Under GL's default alignment of 4, a row of 5 bytes would be read
    // as 8 and every following row would be shifted.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glDisable(GL_DITHER);
    // SyncFixed sends only what differs from fixed_, so this copy has to agree with what GL really
    // holds; a mismatch would make it skip a call that is needed. The depth states are therefore
    // also put into GL explicitly below.
    fixed_ = GlFixedState{};
    fixed_.depthTest = false;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
}

// Reinterprets the stored bits and does no numeric conversion: 0x3F800000 comes back as 1.0, not
// as about a billion.
float GlDevice::RsFloat(RenderState s) const { return BitsToFloat(Rs(s)); }

// ---------------------------------------------------------------------------
// State setters: they only record; draws turn the state into GL.

void GlDevice::SetTransform(TransformType type, const Matrix& m) {
    // The v... counters are versions. Each program remembers the version it last uploaded, so one
    // increment here reaches every cached program when it is next used, however long it has been
    // idle.
    switch (type) {
        case TransformType::World: world_ = m; break;
        case TransformType::View:
            view_ = m;
            ++vLights_;
            break;   // lights live in view space
        case TransformType::Projection: projection_ = m; break;
        default: return;
    }
    // One counter covers all three matrices, because the uploaded ones are products of them. An
    // unknown type has returned already and causes no upload.
    ++vTransform_;
}

void GlDevice::SetMaterial(const Material& material) {
    // The diffuse alpha has a second reader: AlphaIsOne looks at it directly, without going
    // through the counter.
    material_ = material;
    ++vMaterial_;
}

void GlDevice::SetTexture(uint32_t stage, const Texture* texture) {
    if (stage >= 2) return;
    // The cast gives null for a null pointer and for a texture of another class, and Describe
    // treats both as no texture bound. No version moves, because the binding is read afresh when
    // the pipeline is described.
    textures_[stage] = dynamic_cast<const GlTexture*>(texture);
}

void GlDevice::SetLight(uint32_t index, const Light& light) {
    // An index past the end is ignored. Setting a light does not switch it on; that is left to
    // LightEnable.
    if (index >= lights_.size()) return;
    lights_[index] = light;
    ++vLights_;
}

void GlDevice::LightEnable(uint32_t index, bool enable) {
    if (index >= lightOn_.size()) return;
    // The number of lights that are on is part of the pipeline description, so this can select
    // another program. Swapping light 0 for light 1 keeps the count and the program, and then only
    // the version below gets the new light uploaded.
    lightOn_[index] = enable;
    ++vLights_;
}

void GlDevice::SetRenderState(RenderState state, uint32_t value) {
    const uint32_t s = static_cast<uint32_t>(state);
    if (s >= rs_.size()) return;
    rs_[s] = value;
    // Only states that end up in uniforms need a version. The others are read again by Describe or
    // FixedFromStates. A state newly fed to a uniform must be added here, or programs that already
    // uploaded would keep the old value.
    switch (state) {
        case RenderState::FogStart:
        case RenderState::FogEnd:
        case RenderState::FogDensity:
        case RenderState::FogColor: ++vFog_; break;
        case RenderState::PointSize:
        case RenderState::PointSizeMin:
        case RenderState::PointScaleA:
        case RenderState::PointScaleB:
        case RenderState::PointScaleC: ++vPoint_; break;
        // Ambient shares the lights' version because uAmbient is sent in the same block of
        // UploadUniforms.
        case RenderState::Ambient: ++vLights_; break;
        case RenderState::TextureFactor:
        case RenderState::AlphaRef: ++vMisc_; break;
        default:
            if (s == kPointSizeMax) ++vPoint_;
            break;
    }
}

void GlDevice::SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) {
    const uint32_t s = static_cast<uint32_t>(state);
    // Both stages have arrays of the same size, so checking against the first is enough.
    // Out-of-range stages and states are dropped silently.
    if (stage >= 2 || s >= tss_[0].size()) return;
    tss_[stage][s] = value;
}

void GlDevice::SetVertexShader(uint32_t fvf) { fvf_ = fvf; }
void GlDevice::SetScissorRect(const Rect& rect) { scissorRect_ = rect; }

// ---------------------------------------------------------------------------
// Pipeline selection

GlDevice::VertexLayout GlDevice::LayoutOf(uint32_t fvf) {
    // Fields follow each other in a fixed order, so a running offset places each one. Position,
    // normal, diffuse and one texture set give normal 12, diffuse 24, tex 28 and size 36. A field
    // that is absent keeps its initial offset, which Describe tells apart by its being negative.
    VertexLayout l;
    // These bits hold the position format as one value, so they are compared whole, not tested one
    // by one. Only the two formats below are accepted; for others the layout is returned without
    // valid being set.
    const uint32_t pos = fvf & 0x0E;
    int off = 0;
    if (pos == Fvf::Xyz) off = 12;
    else if (pos == Fvf::XyzRhw) {
        off = 16;
        l.pretransformed = true;
    } else return l;   // no position: nothing can be drawn
    if (fvf & Fvf::Normal) {
        l.normal = off;
        off += 12;
    }
    if (fvf & 0x20) off += 4;   // point size, read by nobody here
    if (fvf & Fvf::Diffuse) {
        l.diffuse = off;
        off += 4;
    }
    if (fvf & Fvf::Specular) {
        l.specular = off;
        off += 4;
    }
    // Bits 8 to 11 hold the number of sets. Each is counted as two floats, so 0x200 means two sets
    // and 16 bytes. Only the start of the first is recorded.
    const uint32_t texCount = (fvf >> 8) & 0xF;
    if (texCount > 0) l.tex = off;
    off += static_cast<int>(texCount) * 8;
    l.size = off;
    l.valid = true;
    return l;
}

// Reduces the recorded states to what changes the generated program. A setting without effect is
// left at its default, so that combinations which would produce the same shaders also produce the
// same key in ProgramFor.
PipelineDesc GlDevice::Describe(const VertexLayout& layout, bool points) const {
    PipelineDesc d;
    d.pretransformed = layout.pretransformed;
    d.hasNormal = layout.normal >= 0;
    d.hasDiffuse = layout.diffuse >= 0;
    d.hasSpecular = layout.specular >= 0;
    d.hasTex = layout.tex >= 0;
    // Pretransformed vertices are already in screen space, so lighting, fog and point settings are
    // skipped and cannot split the cache for them.
    if (!d.pretransformed) {
        d.lighting = Rs(RenderState::Lighting) != 0;
        if (d.lighting) {
            for (bool on : lightOn_) d.numLights += on ? 1 : 0;
            d.colorVertex = Rs(RenderState::ColorVertex) != 0;
            d.normalize = Rs(RenderState::NormalizeNormals) != 0;
        }
        if (Rs(RenderState::FogEnable)) {
            // The table mode wins when both are set; the vertex mode counts only if the table mode
            // is None. Modes above 3 switch fog off.
            uint32_t mode = Rs(RenderState::FogTableMode);
            if (mode == FogMode::None) mode = Rs(RenderState::FogVertexMode);
            d.fogMode = mode <= 3 ? static_cast<int>(mode) : 0;
            // Per-vertex fog is limited to the linear mode and to devices with vertexFog_ set; in
            // other cases the flag stays false.
            d.vertexFog = d.fogMode == static_cast<int>(FogMode::Linear) && vertexFog_;
        }
        d.points = points;
        d.pointScale = points && Rs(RenderState::PointScaleEnable) != 0;
        d.pointSprite = points && Rs(RenderState::PointSpriteEnable) != 0;
    }
    // Specular needs a source, either lighting or a colour in the vertex. Without one the state is
    // ignored.
    d.specular = Rs(RenderState::SpecularEnable) != 0 && (d.lighting || d.hasSpecular);
    // Limits the operations to the ones listed; anything else, such as 9 or 11, is treated as
    // Modulate. AlphaIsOne works on these reduced values as well.
    auto op = [](uint32_t v) {
        return (v >= 1 && v <= 8) || v == 10 || v == 12 || v == 13 ? static_cast<int>(v)
                                                                   : static_cast<int>(TexOp::Modulate);
    };
    // Only the low three bits select the argument and higher bits are dropped: 0x12 becomes 2. The
    // selectors 5 to 7 become 0, which AlphaIsOne reads as diffuse.
    auto arg = [](uint32_t v) { return static_cast<int>(v & 7) <= 4 ? static_cast<int>(v & 7) : 0; };
    for (int s = 0; s < 2; ++s) {
        const auto& t = tss_[s];
        auto& st = d.stage[s];
        st.colorOp = op(t[static_cast<uint32_t>(TextureStageState::ColorOp)]);
        st.colorArg1 = arg(t[static_cast<uint32_t>(TextureStageState::ColorArg1)]);
        st.colorArg2 = arg(t[static_cast<uint32_t>(TextureStageState::ColorArg2)]);
        st.alphaOp = op(t[static_cast<uint32_t>(TextureStageState::AlphaOp)]);
        st.alphaArg1 = arg(t[static_cast<uint32_t>(TextureStageState::AlphaArg1)]);
        st.alphaArg2 = arg(t[static_cast<uint32_t>(TextureStageState::AlphaArg2)]);
        // A bound texture is not enough: the coordinates must come either from the vertex or from
        // a point sprite.
        st.texture = textures_[s] != nullptr && (d.hasTex || d.pointSprite);
    }
    // A disabled stage 0 ends the chain, so whatever stage 1 holds is irrelevant and is cleared.
    if (d.stage[0].colorOp == TexOp::Disable) d.stage[1] = PipelineDesc::Stage{};
    // Arguments left over in a disabled stage would give different keys for identical programs, so
    // everything but the Disable marker is reset.
    if (d.stage[1].colorOp == TexOp::Disable) {
        d.stage[1] = PipelineDesc::Stage{};
        d.stage[1].colorOp = TexOp::Disable;
    }
    if (Rs(RenderState::AlphaTestEnable)) {
        uint32_t f = Rs(RenderState::AlphaFunc);
        d.alphaFunc = (f >= 1 && f <= 8) ? static_cast<int>(f) : 0;
        // A test that always passes equals no test, so both share the value 0 and the same
        // program.
        if (d.alphaFunc == static_cast<int>(Cmp::Always)) d.alphaFunc = 0;
    }
    return d;
}

// Returns the cached program for this description or builds it on first use, which costs a compile
// and link in the middle of a draw. Uniforms the generated shaders do not use get location -1, and
// UploadUniforms checks for that where a uniform is optional.
GlProgram& GlDevice::ProgramFor(const PipelineDesc& d) {
    ProgramKey key = d.Pack();
    auto it = programs_.find(key);
    if (it != programs_.end()) return it->second;
    GlProgram p;
    p.id = BuildProgram(GenerateVertexShader(d), GenerateFragmentShader(d), "pipeline");
    p.numLights = d.lighting ? d.numLights : 0;
    auto loc = [&](const char* n) { return glGetUniformLocation(p.id, n); };
    p.mvp = loc("uMVP");
    p.worldView = loc("uWorldView");
    p.normalMat = loc("uNormalMat");
    p.screen = loc("uScreen");
    p.lightPos = loc("uLightPos");
    p.lightDir = loc("uLightDir");
    p.lightAtt = loc("uLightAtt");
    p.lightSpot = loc("uLightSpot");
    p.lightDif = loc("uLightDif");
    p.lightAmb = loc("uLightAmb");
    p.lightSpec = loc("uLightSpec");
    p.matDif = loc("uMatDif");
    p.matAmb = loc("uMatAmb");
    p.matSpec = loc("uMatSpec");
    p.matEmi = loc("uMatEmi");
    p.matPower = loc("uMatPower");
    p.ambient = loc("uAmbient");
    p.fog = loc("uFog");
    p.fogColor = loc("uFogColor");
    p.point = loc("uPoint");
    p.pointScale = loc("uPointScale");
    p.tfactor = loc("uTFactor");
    p.alphaRef = loc("uAlphaRef");
    p.tex0 = loc("uTex0");
    p.tex1 = loc("uTex1");
    // glUniform writes to the bound program, so it has to be bound before the samplers are set.
    // Sampler values are stored in the program, so once is enough: unit 0 serves stage 0 and unit
    // 1 serves stage 1.
    glUseProgram(p.id);
    if (p.tex0 >= 0) glUniform1i(p.tex0, 0);
    if (p.tex1 >= 0) glUniform1i(p.tex1, 1);
    current_ = nullptr;   // the program bound above is not the tracked one
    // Returns the stored copy and not the local one, so the versions UploadUniforms writes persist
    // to the next draw.
    return programs_.emplace(key, p).first->second;
}

// The program must already be bound. Uniform values belong to each program, so every group
// compares the program's own version with the device's and is sent only if it is stale and this
// pipeline uses it.
void GlDevice::UploadUniforms(GlProgram& p, const PipelineDesc& d) {
    if (p.vTransform != vTransform_ && !d.pretransformed) {
        const Matrix wv = MatrixMultiply(world_, view_);
        // Row-vector matrices go in as they are: GL reads them transposed, which
        // turns p * M into M^T * p, the same product.
        if (p.mvp >= 0) {
            const Matrix mvp = MatrixMultiply(wv, projection_);
            glUniformMatrix4fv(p.mvp, 1, GL_FALSE, &mvp.m[0][0]);
        }
        if (p.worldView >= 0) glUniformMatrix4fv(p.worldView, 1, GL_FALSE, &wv.m[0][0]);
        if (p.normalMat >= 0) {
            float nm[9];
            NormalMatrix(wv, nm);
            glUniformMatrix3fv(p.normalMat, 1, GL_FALSE, nm);
        }
        p.vTransform = vTransform_;
    }
    // vScreen works as a sent-already flag, not a version. The factors scale pixels to the width
    // of clip space: at 800 pixels 2 / 800 = 0.0025, so x from 0 to 800 spans 0 to 2.
    if (p.vScreen != 1 && p.screen >= 0) {
        glUniform4f(p.screen, 2.0f / width_, 2.0f / height_, 0, 0);
        p.vScreen = 1;
    }
    if (p.vLights != vLights_ && d.lighting) {
        const ColorValue a = UnpackColor(Rs(RenderState::Ambient));
        // Sent even when no light is on, because a lit pipeline without lights still has ambient.
        if (p.ambient >= 0) glUniform3f(p.ambient, a.r, a.g, a.b);
        if (p.numLights > 0) {
            // Room for eight lights, with four floats each in the first arrays and three in the
            // colours. The loop stops at p.numLights, which therefore must not exceed eight.
            float pos[32], dir[32], att[32], spot[32], dif[24], amb[24], spc[24];
            int n = 0;
            for (size_t i = 0; i < lights_.size() && n < p.numLights; ++i) {
                // Enabled lights are packed to the front: with lights 0 and 3 on, they fill slots
                // 0 and 1, so the uploaded arrays have no gaps.
                if (!lightOn_[i]) continue;
                const Light& l = lights_[i];
                // Only the view matrix is applied, as lights are given in world space. This is why
                // a new view matrix also advances vLights_ in SetTransform while a new world
                // matrix does not.
                const Vector3 vp = TransformPoint(l.position, view_);
                Vector3 vd = TransformDir(l.direction, view_);
                const float len = std::sqrt(vd.x * vd.x + vd.y * vd.y + vd.z * vd.z);
                // Normalised and negated, so the vector points against the light's travel: under
                // an identity view (0, 0, 1) becomes (0, 0, -1). A zero direction stays zero
                // instead of being divided by its length.
                if (len > 0) vd = {-vd.x / len, -vd.y / len, -vd.z / len};
                float type = static_cast<float>(static_cast<uint32_t>(l.type));
                // The type travels as the w of the position. Values outside 1 to 3 are sent as 1.
                if (type < 1 || type > 3) type = 1;
                // The spot angles are full cone angles, so they are halved, and as cosines they
                // can be compared with a dot product directly. A phi of 90 degrees gives cos 45,
                // about 0.707.
                const float v4[4][4] = {{vp.x, vp.y, vp.z, type},
                                        {vd.x, vd.y, vd.z, 0},
                                        {l.attenuation0, l.attenuation1, l.attenuation2, l.range},
                                        {std::cos(l.theta / 2), std::cos(l.phi / 2), l.falloff, 0}};
                std::memcpy(&pos[n * 4], v4[0], 16);
                std::memcpy(&dir[n * 4], v4[1], 16);
                std::memcpy(&att[n * 4], v4[2], 16);
                std::memcpy(&spot[n * 4], v4[3], 16);
                const float c3[3][3] = {{l.diffuse.r, l.diffuse.g, l.diffuse.b},
                                        {l.ambient.r, l.ambient.g, l.ambient.b},
                                        {l.specular.r, l.specular.g, l.specular.b}};
                std::memcpy(&dif[n * 3], c3[0], 12);
                std::memcpy(&amb[n * 3], c3[1], 12);
                std::memcpy(&spc[n * 3], c3[2], 12);
                ++n;
            }
            glUniform4fv(p.lightPos, n, pos);
            glUniform4fv(p.lightDir, n, dir);
            glUniform4fv(p.lightAtt, n, att);
            glUniform4fv(p.lightSpot, n, spot);
            glUniform3fv(p.lightDif, n, dif);
            glUniform3fv(p.lightAmb, n, amb);
            if (p.lightSpec >= 0) glUniform3fv(p.lightSpec, n, spc);
        }
        p.vLights = vLights_;
    }
    if (p.vMaterial != vMaterial_ && d.lighting) {
        Upload(p.matDif, material_.diffuse);
        Upload(p.matAmb, material_.ambient);
        Upload(p.matSpec, material_.specular);
        Upload(p.matEmi, material_.emissive);
        if (p.matPower >= 0) glUniform1f(p.matPower, material_.power);
        p.vMaterial = vMaterial_;
    }
    if (p.vFog != vFog_ && d.fogMode) {
        const float start = RsFloat(RenderState::FogStart), end = RsFloat(RenderState::FogEnd);
        const float span = end - start;
        // The reciprocal is worked out here once: a start of 10 and an end of 50 give 1 / 40 =
        // 0.025. When both are equal a huge factor replaces the division by zero, which turns the
        // ramp into a step.
        glUniform4f(p.fog, start, end, RsFloat(RenderState::FogDensity), span != 0 ? 1.0f / span : 1e30f);
        const ColorValue c = UnpackColor(Rs(RenderState::FogColor));
        glUniform3f(p.fogColor, c.r, c.g, c.b);
        p.vFog = vFog_;
    }
    if (p.vPoint != vPoint_ && d.points) {
        glUniform4f(p.point, RsFloat(RenderState::PointSize), RsFloat(RenderState::PointSizeMin),
                    BitsToFloat(rs_[kPointSizeMax]), static_cast<float>(height_));
        if (p.pointScale >= 0)
            glUniform3f(p.pointScale, RsFloat(RenderState::PointScaleA), RsFloat(RenderState::PointScaleB),
                        RsFloat(RenderState::PointScaleC));
        p.vPoint = vPoint_;
    }
    if (p.vMisc != vMisc_) {
        if (p.tfactor >= 0) Upload(p.tfactor, UnpackColor(Rs(RenderState::TextureFactor)));
        // The reference stays on the 0 to 255 scale and is not divided: 0x80 is sent as 128. Bits
        // above the low byte are dropped.
        if (p.alphaRef >= 0) glUniform1f(p.alphaRef, static_cast<float>(Rs(RenderState::AlphaRef) & 0xFF));
        p.vMisc = vMisc_;
    }
}

// Whether the generated fragment program's alpha is exactly 1 for every fragment
// of the coming draw, by the same argument and operation rules the program uses.
// Only facts known without reading vertex data count; anything else is "maybe not".
bool GlDevice::AlphaIsOne(const PipelineDesc& d) const {
    bool diffuse;
    if (d.lighting) diffuse = !(d.colorVertex && d.hasDiffuse) && material_.diffuse.a >= 1.0f;   // clamped
    else diffuse = !d.hasDiffuse;   // a vertex without colour is opaque white
    const bool stage0 = d.stage[0].colorOp != TexOp::Disable;
    const bool stage1 = stage0 && d.stage[1].colorOp != TexOp::Disable;
    // Follows the chain as the stages run: it starts as the diffuse answer, and stage 1 sees the
    // result of stage 0 when it asks for Current.
    bool cur = diffuse;
    for (int i = 0; i < 2; ++i) {
        if ((i == 0 && !stage0) || (i == 1 && !stage1)) break;
        const PipelineDesc::Stage& st = d.stage[i];
        // A stage that samples no texture counts as alpha 1; otherwise the texture's opaque flag
        // decides.
        const bool tex = st.texture ? textures_[i] && textures_[i]->opaque : true;
        auto arg = [&](int a) {
            switch (a) {
                case TexArg::Current: return cur;
                case TexArg::Texture: return tex;
                // The top byte of the packed factor is its alpha, and only 0xFF unpacks to exactly
                // 1.
                case 3: return (Rs(RenderState::TextureFactor) >> 24) == 0xFF;
                case 4: return false;   // specular alpha: 0 when lit, vertex data otherwise
                default: return diffuse;
            }
        };
        const bool a1 = arg(st.alphaArg1), a2 = arg(st.alphaArg2);
        switch (st.alphaOp) {
            case TexOp::SelectArg1: cur = a1; break;
            case TexOp::SelectArg2: cur = a2; break;
            // 1 * 1, min(2 * 1 * 1, 1), min(4 * 1 * 1, 1), clamp(1 + 1 - 0.5): all exactly 1.
            case TexOp::Modulate:
            case 5:
            case 6:
            case 8: cur = a1 && a2; break;
            // min(1 + x, 1) with x >= 0, which every argument is.
            case 7: cur = a1 || a2; break;
            case TexOp::Disable: break;
            // Subtract can give less, and a blend's rounding is not worth proving.
            default: cur = false; break;
        }
    }
    return cur;
}

// Works out the wanted GL state from the recorded states and makes no GL call; SyncFixed applies
// the result.
GlFixedState GlDevice::FixedFromStates(bool alphaIsOne) const {
    GlFixedState s;
    s.depthTest = Rs(RenderState::ZEnable) != 0;
    s.depthWrite = Rs(RenderState::ZWriteEnable) != 0;
    s.depthFunc = CmpToGl(Rs(RenderState::ZFunc));
    // Winding is judged on screen as the viewer sees it, the same in both APIs;
    // GL's front faces are the counter-clockwise ones.
    const uint32_t cull = Rs(RenderState::CullMode);
    // Any other value turns culling off. The face chosen below then has no effect.
    s.cull = cull == Cull::CW || cull == Cull::CCW;
    s.cullFace = cull == Cull::CCW ? GL_FRONT : GL_BACK;
    s.blend = Rs(RenderState::AlphaBlendEnable) != 0;
    uint32_t src = Rs(RenderState::SrcBlend), dst = Rs(RenderState::DestBlend);
    // These two values set both factors, so the recorded DestBlend is overridden.
    if (src == 12) {
        src = Blend::SrcAlpha;
        dst = Blend::InvSrcAlpha;
    }   // both source alpha
    else if (src == 13) {
        src = Blend::InvSrcAlpha;
        dst = Blend::SrcAlpha;
    }   // both inverse
    s.srcBlend = BlendToGl(src);
    s.dstBlend = BlendToGl(dst);
    if (s.blend) {
        // Blending is a read-modify-write of every pixel, the dearest step on a software
        // rasteriser, so factors whose value is known are folded and identities dropped.
        // Destination alpha is always 1: the target is cleared to alpha 1 and alpha is
        // never written. Source alpha is 1 when the fragment program proves it.
        auto fold = [&](GLenum f) -> GLenum {
            switch (f) {
                case GL_DST_ALPHA: return GL_ONE;
                case GL_ONE_MINUS_DST_ALPHA: return GL_ZERO;
                case GL_SRC_ALPHA_SATURATE: return GL_ZERO;   // min(As, 1 - Ad) with Ad = 1
                case GL_SRC_ALPHA: return alphaIsOne ? GL_ONE : f;
                case GL_ONE_MINUS_SRC_ALPHA: return alphaIsOne ? GL_ZERO : f;
                default: return f;
            }
        };
        // The folded factors only decide whether blending can go. SrcAlpha with InvSrcAlpha and a
        // proven alpha of 1 folds to one and zero, a plain overwrite. If neither test below
        // matches, blending stays on with the unfolded factors.
        const GLenum fs = fold(s.srcBlend), fd = fold(s.dstBlend);
        if (fs == GL_ONE && fd == GL_ZERO) {
            s.blend = false;   // source replaces destination
        } else if (fs == GL_ZERO && fd == GL_ONE) {
            s.blend = false;   // destination kept: no colour is written at all
            // Only the colour is masked; the draw must still go ahead for its depth and stencil
            // writes.
            s.colorWrite = false;
        }
        // GL ignores the factors while blending is off, so all folded cases share one pair.
        if (!s.blend) {
            s.srcBlend = GL_ONE;
            s.dstBlend = GL_ZERO;
        }
    }
    s.stencil = Rs(RenderState::StencilEnable) != 0;
    s.stencilFunc = CmpToGl(Rs(RenderState::StencilFunc));
    // Reference and masks are cut to eight bits, so the default mask 0xFFFFFFFF becomes 0xFF.
    s.stencilRef = static_cast<GLint>(Rs(RenderState::StencilRef) & 0xFF);
    s.stencilMask = Rs(RenderState::StencilMask) & 0xFF;
    s.stencilWriteMask = Rs(RenderState::StencilWriteMask) & 0xFF;
    s.stencilFail = StencilOpToGl(Rs(RenderState::StencilFail));
    s.stencilZFail = StencilOpToGl(Rs(RenderState::StencilZFail));
    s.stencilPass = StencilOpToGl(Rs(RenderState::StencilPass));
    s.shadeModel = Rs(RenderState::ShadeMode) == Shade::Flat ? GL_FLAT : GL_SMOOTH;
    const uint32_t fill = Rs(RenderState::FillMode);
    s.polygonMode = fill == 1 ? GL_POINT : fill == 2 ? GL_LINE : GL_FILL;
    s.multisample = Rs(RenderState::MultisampleAntialias) != 0;
    s.scissor = Rs(RenderState::ScissorTestEnable) != 0;
    if (s.scissor) {
        const Rect& r = scissorRect_;
        // Right is clamped from left, and bottom from top, so width and height cannot go negative,
        // which glScissor rejects. A rectangle wholly outside the target shrinks to an empty box,
        // and nothing is drawn.
        const GLint left = std::clamp<GLint>(r.left, 0, width_), right = std::clamp<GLint>(r.right, left, width_);
        const GLint top = std::clamp<GLint>(r.top, 0, height_), bottom = std::clamp<GLint>(r.bottom, top, height_);
        // GL counts scissor rows from the bottom, so the box is flipped unless topDown_ is set.
        // With height 600, top 100 and bottom 300, y is 600 - 300 = 300 and the box is 200 high;
        // with topDown_, y is 100.
        s.scissorBox = {left, topDown_ ? top : height_ - bottom, right - left, bottom - top};
    }
    return s;
}

// Issues GL calls only for fields that differ from fixed_, then records the new state. Code that
// changes one of these states directly must update fixed_ too, or the next comparison works from a
// wrong picture.
void GlDevice::SyncFixed(const GlFixedState& w) {
    GlFixedState& c = fixed_;
    auto toggle = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
    if (w.depthTest != c.depthTest) toggle(GL_DEPTH_TEST, w.depthTest);
    if (w.depthWrite != c.depthWrite) glDepthMask(w.depthWrite ? GL_TRUE : GL_FALSE);
    if (w.depthFunc != c.depthFunc) glDepthFunc(w.depthFunc);
    if (w.cull != c.cull) toggle(GL_CULL_FACE, w.cull);
    if (w.cullFace != c.cullFace) glCullFace(w.cullFace);
    if (w.blend != c.blend) toggle(GL_BLEND, w.blend);
    if (w.srcBlend != c.srcBlend || w.dstBlend != c.dstBlend) glBlendFunc(w.srcBlend, w.dstBlend);
    // Alpha stays masked in both cases. That keeps destination alpha at 1, which the factor
    // folding in FixedFromStates depends on.
    if (w.colorWrite != c.colorWrite) glColorMask(w.colorWrite, w.colorWrite, w.colorWrite, GL_FALSE);
    if (w.stencil != c.stencil) toggle(GL_STENCIL_TEST, w.stencil);
    // One call carries function, reference and mask, so a change in any of them sends all three.
    if (w.stencilFunc != c.stencilFunc || w.stencilRef != c.stencilRef || w.stencilMask != c.stencilMask)
        glStencilFunc(w.stencilFunc, w.stencilRef, w.stencilMask);
    if (w.stencilWriteMask != c.stencilWriteMask) glStencilMask(w.stencilWriteMask);
    if (w.stencilFail != c.stencilFail || w.stencilZFail != c.stencilZFail || w.stencilPass != c.stencilPass)
        glStencilOp(w.stencilFail, w.stencilZFail, w.stencilPass);
    if (w.shadeModel != c.shadeModel) glShadeModel(w.shadeModel);
    if (w.polygonMode != c.polygonMode) glPolygonMode(GL_FRONT_AND_BACK, w.polygonMode);
    // Without samples the toggle is skipped, though the wanted value is still recorded below.
    if (w.multisample != c.multisample && samples_) toggle(GL_MULTISAMPLE, w.multisample);
    if (w.scissor != c.scissor) toggle(GL_SCISSOR_TEST, w.scissor);
    if (w.scissor && w.scissorBox != c.scissorBox)
        glScissor(w.scissorBox[0], w.scissorBox[1], w.scissorBox[2], w.scissorBox[3]);
    // With scissoring off, w carries a box that was never sent. Recording it could make a later
    // box with the same values look already applied while GL still held a different one.
    GlFixedState applied = w;
    if (!w.scissor) applied.scissorBox = c.scissorBox;   // what GL still holds
    c = applied;
}
