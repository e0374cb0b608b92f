// GLSL 1.20 sources of the emulated fixed-function pipeline, generated per state
// combination so each program carries only the work its state asks for (the
// fragment stage runs on a software rasteriser in CI, where every op counts).
#include <string>
#include <type_traits>
#include <vector>
#include "platform/gfx/gl/gl_device.h"

namespace {

// Walks the fields of a description in one fixed order, for packing and unpacking.
template <typename D, typename F>
void Fields(D& d, F&& f) {
    // Each width has to hold the largest value its field can take, since Pack cuts off higher
    // bits: four bits carry up to 15 lights. Pack and Unpack both take their positions from this
    // list, so a key can only be read back with the same order and widths it was made with.
    f(d.pretransformed, 1);
    f(d.hasNormal, 1);
    f(d.hasDiffuse, 1);
    f(d.hasSpecular, 1);
    f(d.hasTex, 1);
    f(d.lighting, 1);
    f(d.colorVertex, 1);
    f(d.specular, 1);
    f(d.normalize, 1);
    f(d.numLights, 4);
    f(d.fogMode, 2);
    f(d.points, 1);
    f(d.pointScale, 1);
    f(d.pointSprite, 1);
    for (auto& s : d.stage) {
        f(s.colorOp, 4);
        f(s.colorArg1, 3);
        f(s.colorArg2, 3);
        f(s.alphaOp, 4);
        f(s.alphaArg1, 3);
        f(s.alphaArg2, 3);
        f(s.texture, 1);
    }
    // The 18 bits before the stages and 21 for each of the two stages put this field at bits 60 to
    // 63, which fills the first word exactly. The vertexFog bit that follows is bit 0 of the
    // second word.
    f(d.alphaFunc, 4);
    f(d.vertexFog, 1);
}

}   // namespace

ProgramKey PipelineDesc::Pack() const {
    ProgramKey k;
    int at = 0;
    Fields(*this, [&](auto v, int width) {
        // The mask keeps an oversized value from spilling into the neighbouring field.
        const uint64_t bits = static_cast<uint64_t>(v) & ((1ull << width) - 1);
        uint64_t& word = at < 64 ? k.bits : k.more;
        const int shift = at < 64 ? at : at - 64;
        if (at < 64 && at + width > 64) {
            // A field never straddles the two words.
            at = 64;
            // The reference above was bound to the first word before the jump, so this branch has
            // to name the second one itself. The field lands at bit 0 there, and no shift is
            // needed.
            k.more |= bits;
        } else {
            word |= bits << shift;
        }
        at += width;
    });
    return k;
}

PipelineDesc PipelineDesc::Unpack(const ProgramKey& key) {
    PipelineDesc d;
    int at = 0;
    Fields(d, [&](auto& v, int width) {
        // The same jump as in Pack; without it, the fields after a skipped gap would be read from
        // the wrong bits.
        if (at < 64 && at + width > 64) at = 64;
        const uint64_t word = at < 64 ? key.bits : key.more;
        const uint64_t bits = (word >> (at < 64 ? at : at - 64)) & ((1ull << width) - 1);
        v = static_cast<std::remove_reference_t<decltype(v)>>(bits);
        at += width;
    });
    return d;
}

namespace {

// The attribute arrives in memory order, so opaque red, bytes 00 00 FF FF, reads as (0, 0, 1, 1)
// and the swizzle turns it into (1, 0, 0, 1).
const char* kD3DColorSwizzle = ".bgra";   // D3DCOLOR is B,G,R,A in memory

// Returns the GLSL text of one stage argument; channels is ".rgb" or ".a" and fixes its type.
// Texture on stage 1 with ".rgb" gives "t1.rgb", a local that GenerateFragmentShader must have
// declared before the expression is used. Unlisted values fall back to the diffuse colour.
std::string Arg(int arg, int stage, bool texture, const char* channels) {
    std::string c = channels;
    switch (arg) {
        case TexArg::Diffuse: return "diffuse" + c;
        case TexArg::Current: return "cur" + c;
        case TexArg::Texture:
            // An empty stage reads as opaque white, so untextured geometry shows
            // its lit colour as it did on the original pipeline.
            return texture ? std::string(1, 't').append(std::to_string(stage)).append(c)
                           : (c == ".rgb" ? "vec3(1.0)" : "1.0");
        case 3: return "uTFactor" + c;   // texture factor
        case 4: return "specular" + c;
        default: return "diffuse" + c;
    }
}

// Builds the text of one combiner operation, for colour or for alpha depending on type. The
// arguments are pasted in without brackets, which holds only while Arg returns single terms; a sum
// passed as a1 would be multiplied wrongly. An unlisted operation returns cur and so leaves the
// channels as they were.
std::string Op(int op, const std::string& a1, const std::string& a2, const std::string& cur, const char* type,
               const std::string& diffuseA, const std::string& texA) {
    std::string t = type;
    switch (op) {
        case TexOp::SelectArg1: return a1;
        case TexOp::SelectArg2: return a2;
        case TexOp::Modulate: return a1 + " * " + a2;
        // The doubled product can pass 1, hence the min: 0.5 and 0.8 give 0.8, while 0.9 and 0.8
        // give 1.44 and are held at 1.
        case 5: return "min(2.0 * " + a1 + " * " + a2 + ", " + t + "(1.0))";
        case 6: return "min(4.0 * " + a1 + " * " + a2 + ", " + t + "(1.0))";
        case 7: return "min(" + a1 + " + " + a2 + ", " + t + "(1.0))";
        case 8: return "clamp(" + a1 + " + " + a2 + " - " + t + "(0.5), " + t + "(0.0), " + t + "(1.0))";
        case 10: return "max(" + a1 + " - " + a2 + ", " + t + "(0.0))";
        // The arguments are swapped because mix returns its second one at weight 1: a diffuse
        // alpha of 0.25 takes a quarter of a1 and three quarters of a2.
        case 12: return "mix(" + a2 + ", " + a1 + ", " + diffuseA + ")";
        case 13: return "mix(" + a2 + ", " + a1 + ", " + texA + ")";
        default: return cur;
    }
}

}   // namespace

// Pretransformed vertices get a short main of their own and return early; the others go through
// the matrix, lighting and point size. Attributes are declared only when the layout has them,
// under the names BuildProgram binds to slots.
std::string GenerateVertexShader(const PipelineDesc& d) {
    std::string s = "#version 120\n";
    s += d.pretransformed ? "attribute vec4 aPos;\n" : "attribute vec3 aPos;\n";
    if (d.hasNormal && !d.pretransformed) s += "attribute vec3 aNormal;\n";
    if (d.hasDiffuse) s += "attribute vec4 aDiffuse;\n";
    if (d.hasSpecular) s += "attribute vec4 aSpecular;\n";
    if (d.hasTex) s += "attribute vec2 aTex;\n";
    s += "varying vec2 vTex;\n";
    if (d.fogMode) s += d.vertexFog ? "varying float vFog;\nuniform vec4 uFog;\n" : "varying float vFogW;\n";

    if (d.pretransformed) {
        // x, y in screen pixels from the top left, z in 0..1, rhw = 1/w. Integer
        // coordinates land on pixel edges, so a quad's coverage never depends on how
        // the rasteriser breaks ties on pixel centres.
        s += "uniform vec4 uScreen;\n"
             "void main() {\n"
             "  float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;\n"
             "  vec2 ndc = vec2(aPos.x * uScreen.x - 1.0, 1.0 - aPos.y * uScreen.y);\n"
             "  gl_Position = vec4(ndc * w, (2.0 * aPos.z - 1.0) * w, w);\n";
        s += d.hasDiffuse ? std::string("  gl_FrontColor = aDiffuse") + kD3DColorSwizzle + ";\n"
                          : "  gl_FrontColor = vec4(1.0);\n";
        s += d.hasSpecular ? std::string("  gl_FrontSecondaryColor = aSpecular") + kD3DColorSwizzle + ";\n"
                           : "  gl_FrontSecondaryColor = vec4(0.0);\n";
        s += d.hasTex ? "  vTex = aTex;\n" : "  vTex = vec2(0.0);\n";
        s += "}\n";
        return s;
    }

    s += "uniform mat4 uMVP;\n";
    const bool needEye = d.lighting || d.points;
    if (needEye) s += "uniform mat4 uWorldView;\n";
    // Zero lights must skip the arrays and the loop below, as GLSL does not allow an array of size
    // 0.
    const int n = d.lighting ? d.numLights : 0;
    if (d.lighting) {
        s += "uniform mat3 uNormalMat;\n"
             "uniform vec4 uMatDif, uMatAmb, uMatSpec, uMatEmi;\n"
             "uniform float uMatPower;\n"
             "uniform vec3 uAmbient;\n";
        if (n > 0) {
            const std::string N = std::to_string(n);
            // pos: xyz (view space) and type; dir: -direction (view space);
            // att: constant, linear, quadratic, range; spot: cos(theta/2), cos(phi/2), falloff.
            s += "uniform vec4 uLightPos[" + N + "], uLightDir[" + N + "], uLightAtt[" + N + "], uLightSpot[" + N +
                 "];\n"
                 "uniform vec3 uLightDif[" +
                 N + "], uLightAmb[" + N + "], uLightSpec[" + N + "];\n";
        }
    }
    // As used below, uPoint holds the size, its lower and upper limits and the height factor;
    // uPointScale holds A, B and C.
    if (d.points) s += "uniform vec4 uPoint;\nuniform vec3 uPointScale;\n";

    // The position stays in a local because its w also serves the fog, and its depth is remapped
    // only at the end: z = 0 becomes -w and z = w stays w.
    s += "void main() {\n"
         "  vec4 clip = uMVP * vec4(aPos, 1.0);\n";
    if (needEye) s += "  vec3 eye = (uWorldView * vec4(aPos, 1.0)).xyz;\n";
    if (d.lighting) {
        // Normalizing a zero vector is undefined, hence the length test. Without normals N is
        // zero, no light passes the nl > 0 test, and only ambient and emissive light remain.
        if (d.hasNormal)
            s += d.normalize ? "  vec3 N = uNormalMat * aNormal;\n"
                               "  if (dot(N, N) > 0.0) N = normalize(N);\n"
                             : "  vec3 N = uNormalMat * aNormal;\n";
        else s += "  vec3 N = vec3(0.0);\n";
        // Vertex colours replace the material's diffuse and specular only when colorVertex is on
        // and the layout has them; ambient and emissive come from the material in either case.
        s += (d.colorVertex && d.hasDiffuse) ? std::string("  vec4 md = aDiffuse") + kD3DColorSwizzle + ";\n"
                                             : "  vec4 md = uMatDif;\n";
        s += (d.colorVertex && d.hasSpecular) ? std::string("  vec3 ms = aSpecular") + kD3DColorSwizzle + ".rgb;\n"
                                              : "  vec3 ms = uMatSpec.rgb;\n";
        s += "  vec3 amb = uAmbient, dif = vec3(0.0), spc = vec3(0.0);\n";
        if (n > 0) {
            // L points from the vertex to the light. Attenuation constants 1, 0.1 and 0 at
            // distance 10 give 1 / 2 = 0.5. In a spot's outer ring, cosines 0.9 and 0.7 with rho =
            // 0.8 give 0.5 raised to the falloff. A light exactly at the vertex has L = 0 and adds
            // only its ambient part.
            s += "  for (int i = 0; i < " + std::to_string(n) +
                 "; ++i) {\n"
                 "    vec3 L; float att = 1.0;\n"
                 "    if (uLightPos[i].w == 3.0) {\n"   // directional
                 "      L = uLightDir[i].xyz;\n"
                 "    } else {\n"
                 "      L = uLightPos[i].xyz - eye;\n"
                 "      float dist = length(L);\n"
                 // Beyond its range a light contributes nothing at all, ambient included.
                 "      if (dist > uLightAtt[i].w) continue;\n"
                 "      L = dist > 0.0 ? L / dist : vec3(0.0);\n"
                 "      float den = uLightAtt[i].x + uLightAtt[i].y * dist + uLightAtt[i].z * dist * dist;\n"
                 "      att = den > 0.0 ? 1.0 / den : 1.0;\n"
                 "      if (uLightPos[i].w == 2.0) {\n"   // spot cone
                 "        float rho = dot(L, uLightDir[i].xyz);\n"
                 "        float ci = uLightSpot[i].x, co = uLightSpot[i].y;\n"
                 "        float sp = rho > ci ? 1.0 : (rho <= co ? 0.0 : pow((rho - co) / max(ci - co, 1e-6), "
                 "uLightSpot[i].z));\n"
                 "        att *= sp;\n"
                 "      }\n"
                 "    }\n"
                 "    amb += att * uLightAmb[i];\n"
                 "    float nl = dot(N, L);\n"
                 "    if (nl > 0.0) {\n"
                 "      dif += att * nl * uLightDif[i];\n";
            // The eye is the origin of view space, so -normalize(eye) points at the viewer and H
            // is the half vector. The floor of 1e-6 keeps pow away from a zero base, which is
            // undefined when the power is 0 too.
            if (d.specular)
                s += "      vec3 H = normalize(L - normalize(eye));\n"
                     "      spc += att * pow(max(dot(N, H), 1e-6), uMatPower) * uLightSpec[i];\n";
            s += "    }\n"
                 "  }\n";
        }
        // Alpha comes from the diffuse source alone; lights do not change it.
        s += "  gl_FrontColor = vec4(clamp(uMatEmi.rgb + uMatAmb.rgb * amb + md.rgb * dif, 0.0, 1.0), clamp(md.a, "
             "0.0, 1.0));\n";
        // The highlight travels in the secondary colour so that the fragment shader can add it
        // after the texture stages, untinted by them.
        s += d.specular ? "  gl_FrontSecondaryColor = vec4(clamp(ms * spc, 0.0, 1.0), 0.0);\n"
                        : "  gl_FrontSecondaryColor = vec4(0.0);\n";
    } else {
        // Unlit geometry without colours is white, as on the original pipeline.
        s += d.hasDiffuse ? std::string("  gl_FrontColor = aDiffuse") + kD3DColorSwizzle + ";\n"
                          : "  gl_FrontColor = vec4(1.0);\n";
        s += d.hasSpecular ? std::string("  gl_FrontSecondaryColor = aSpecular") + kD3DColorSwizzle + ";\n"
                           : "  gl_FrontSecondaryColor = vec4(0.0);\n";
    }
    // With height 480, size 2, A = B = 0 and C = 1, a point at distance 10 is 480 * 2 * 0.1 = 96
    // pixels. A sum that is not positive takes the upper limit instead.
    if (d.points) {
        // Screen size = viewport height * size * sqrt(1 / (A + B d + C d^2)), d = eye distance.
        if (d.pointScale)
            s += "  float pd = length(eye);\n"
                 "  float pden = uPointScale.x + uPointScale.y * pd + uPointScale.z * pd * pd;\n"
                 "  float ps = pden > 0.0 ? uPoint.w * uPoint.x * sqrt(1.0 / pden) : uPoint.z;\n";
        else s += "  float ps = uPoint.x;\n";
        // The lower limit must not exceed the upper one, or clamp is undefined.
        s += "  gl_PointSize = clamp(ps, uPoint.y, uPoint.z);\n";
    }
    // Eye depth, as w-based fog uses.
    if (d.fogMode) s += d.vertexFog ? "  vFog = (uFog.y - clip.w) * uFog.w;\n" : "  vFogW = clip.w;\n";
    s += d.hasTex ? "  vTex = aTex;\n" : "  vTex = vec2(0.0);\n";
    // Clip-space depth 0..w (the game's projections) onto GL's -w..w.
    s += "  gl_Position = vec4(clip.xy, 2.0 * clip.z - clip.w, clip.w);\n"
         "}\n";
    return s;
}

// The vertex colour starts as cur, each active stage replaces it, and then come specular, alpha
// test and fog in that order. The alpha test therefore sees the stages' alpha.
std::string GenerateFragmentShader(const PipelineDesc& d) {
    std::string s = "#version 120\nvarying vec2 vTex;\n";
    if (d.fogMode)
        s += std::string(d.vertexFog ? "varying float vFog;\n" : "varying float vFogW;\n") +
             "uniform vec4 uFog;\nuniform vec3 uFogColor;\n";
    const bool stage0 = d.stage[0].colorOp != TexOp::Disable;
    // A disabled stage ends the chain, so stage 1 cannot run without stage 0. With both off, the
    // vertex colour passes through.
    const bool stage1 = stage0 && d.stage[1].colorOp != TexOp::Disable;
    if (stage0 && d.stage[0].texture) s += "uniform sampler2D uTex0;\n";
    if (stage1 && d.stage[1].texture) s += "uniform sampler2D uTex1;\n";
    s += "uniform vec4 uTFactor;\n";
    if (d.alphaFunc) s += "uniform float uAlphaRef;\n";
    s += "void main() {\n"
         "  vec4 diffuse = gl_Color;\n"
         "  vec4 specular = gl_SecondaryColor;\n"
         "  vec4 cur = diffuse;\n";
    // A point has a single vertex, so vTex would be constant across it; gl_PointCoord varies over
    // its square.
    const char* tc = d.pointSprite ? "gl_PointCoord" : "vTex";
    for (int i = 0; i < 2; ++i) {
        if ((i == 0 && !stage0) || (i == 1 && !stage1)) break;
        const PipelineDesc::Stage& st = d.stage[i];
        std::string t = std::string(1, 't').append(std::to_string(i));
        if (st.texture) s += "  vec4 " + t + " = texture2D(uTex" + std::to_string(i) + ", " + tc + ");\n";
        // Without a texture the alpha counts as 1, so operation 13 then yields its first argument.
        std::string texA = st.texture ? t + ".a" : "1.0";
        std::string c = Op(st.colorOp, Arg(st.colorArg1, i, st.texture, ".rgb"),
                           Arg(st.colorArg2, i, st.texture, ".rgb"), "cur.rgb", "vec3", "diffuse.a", texA);
        std::string a = st.alphaOp == TexOp::Disable
                            ? "cur.a"
                            : Op(st.alphaOp, Arg(st.alphaArg1, i, st.texture, ".a"),
                                 Arg(st.alphaArg2, i, st.texture, ".a"), "cur.a", "float", "diffuse.a", texA);
        // Colour and alpha are assigned in one go, so both expressions read the previous stage's
        // cur. Modulating texture by diffuse in stage 0 yields "cur = vec4(t0.rgb * diffuse.rgb,
        // t0.a * diffuse.a);".
        s += "  cur = vec4(" + c + ", " + a + ");\n";
    }
    if (d.specular) s += "  cur.rgb = min(cur.rgb + specular.rgb, vec3(1.0));\n";
    if (d.alphaFunc) {
        // Indexed by the comparison's value, so the order matters. The entries that are not
        // operators only hold places: 0 skips the test, and Never and Always are handled apart.
        static const char* cmp[] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
        int f = d.alphaFunc;
        // The reference is a byte; compare in the same units to avoid rounding noise.
        if (f == Cmp::Never) s += "  discard;\n";
        else if (f != Cmp::Always)
            s += std::string("  if (!(floor(cur.a * 255.0 + 0.5) ") + cmp[f] + " uAlphaRef)) discard;\n";
    }
    // A factor of 1 keeps the colour and 0 is full fog. With uFog.y = 100 and uFog.w = 1/80, depth
    // 60 gives 0.5. The per-vertex factor is clamped here, after interpolation, since clamping at
    // the vertices would bend the ramp across a large face.
    if (d.fogMode == FogMode::Linear)
        s += d.vertexFog ? "  float f = clamp(vFog, 0.0, 1.0);\n"
                         : "  float f = clamp((uFog.y - vFogW) * uFog.w, 0.0, 1.0);\n";
    else if (d.fogMode == FogMode::Exp) s += "  float f = clamp(exp(-uFog.z * vFogW), 0.0, 1.0);\n";
    else if (d.fogMode == FogMode::Exp2)
        s += "  float f = clamp(exp(-(uFog.z * vFogW) * (uFog.z * vFogW)), 0.0, 1.0);\n";
    // Only the colour is fogged; alpha is left for blending.
    if (d.fogMode) s += "  cur.rgb = mix(uFogColor, cur.rgb, f);\n";
    s += "  gl_FragColor = cur;\n}\n";
    return s;
}

static std::string InfoLog(GLuint object, bool program) {
    GLint len = 0;
    if (program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &len);
    else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &len);
    // GL counts the terminating zero in the length. At least one zeroed byte is kept, so an empty
    // log reads as an empty string.
    std::vector<char> buf(static_cast<size_t>(len > 1 ? len : 1));
    if (program) glGetProgramInfoLog(object, len, nullptr, buf.data());
    else glGetShaderInfoLog(object, len, nullptr, buf.data());
    return std::string(buf.data());
}

static GLuint Compile(GLenum type, const std::string& src, const char* what) {
    GLuint sh = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(sh, 1, &p, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The log has to be fetched before the shader is deleted.
        std::string log = InfoLog(sh, false);
        glDeleteShader(sh);
        throw DeviceError(std::string("cannot compile the ") + what + " shader: " + log);
    }
    return sh;
}

// Compiles and links both stages and returns a program the caller owns. On failure it deletes what
// it created and throws DeviceError with GL's log; what only names the program in that message.
GLuint BuildProgram(const std::string& vs, const std::string& fs, const char* what) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, what);
    GLuint f = 0;
    try {
        f = Compile(GL_FRAGMENT_SHADER, fs, what);
    } catch (...) {
        // The vertex shader already exists when the fragment shader fails to compile, and nothing
        // else would free it.
        glDeleteShader(v);
        throw;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    // Fixed attribute slots, so the vertex setup does not depend on the program.
    glBindAttribLocation(p, 0, "aPos");
    // These numbers must match the slots used in BindAttributes and Bind2DAttributes, and they
    // take effect only when set before the link. Binding a name the shader lacks is harmless.
    glBindAttribLocation(p, 1, "aNormal");
    glBindAttribLocation(p, 2, "aDiffuse");
    glBindAttribLocation(p, 3, "aSpecular");
    glBindAttribLocation(p, 4, "aTex");
    glLinkProgram(p);
    // GL keeps attached shaders until the program itself goes, so they can be released whether or
    // not the link worked.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        std::string log = InfoLog(p, true);
        glDeleteProgram(p);
        throw DeviceError(std::string("cannot link the ") + what + " program: " + log);
    }
    return p;
}
