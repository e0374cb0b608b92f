// State combinations: a software rasteriser builds machine code for each new
// combination of program, fixed state, vertex layout and texture sampling the first
// time a draw uses it, tens of milliseconds each. The device draws every combination
// the game is known to use once, into a corner of the target, while it is created, so
// no frame pays for one. TARNIX_GL_COMBINATIONS=FILE writes every combination the run
// drew with, each marked "warm" (drawn at creation) or "late" (first drawn in a
// frame), so a test can hold the list to the game and scripts/gl_combinations.sh can
// make it anew.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include "platform/gfx/gl/gl_device.h"

namespace {

// The combinations the game's scripted runs draw with (scripts/gl_combinations.sh).
const char* const kKnownCombinations[] = {
#include "platform/gfx/gl/gl_combinations.inc"
};

constexpr uint32_t kProgram2D = 0xFFFFFFFFu;
// Where the words of one combination sit.
enum Word : size_t {
    kProgram = 0,   // four words of the program key, or kProgram2D in each
    kFvf = 4,
    kDraw = 5,      // primitive class, 16 when the vertices come from a buffer, and
                    // kEarlyArrays when drawn before the vertex arrays settled
    kFixed = 6,     // 20 words of fixed state
    kStages = 26,   // 8 words per texture stage
    kStageWords = 8,
};
static_assert(kStages + 2 * kStageWords <= GlCombination::kWords, "combination words");
constexpr uint32_t kEarlyArrays = 32;

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void PutFixed(GlCombination& c, const GlFixedState& state) {
    // Depth and stencil settings under a test that is off reach neither GL's result nor
    // the rasteriser's code, so they make no combination of their own.
    GlFixedState s = state;
    const GlFixedState off;
    if (!s.depthTest) {
        s.depthWrite = off.depthWrite;
        s.depthFunc = off.depthFunc;
    }
    if (!s.stencil) {
        s.stencilFunc = off.stencilFunc;
        s.stencilMask = off.stencilMask & 0xFF;
        s.stencilWriteMask = off.stencilWriteMask & 0xFF;
        s.stencilFail = off.stencilFail;
        s.stencilZFail = off.stencilZFail;
        s.stencilPass = off.stencilPass;
    }
    uint32_t* w = &c.words[kFixed];
    const uint32_t v[20] = {s.depthTest,   s.depthWrite,  s.depthFunc,        s.cull,        s.cullFace,
                            s.blend,       s.srcBlend,    s.dstBlend,         s.colorWrite,  s.stencil,
                            s.stencilFunc, s.stencilMask, s.stencilWriteMask, s.stencilFail, s.stencilZFail,
                            s.stencilPass, s.shadeModel,  s.polygonMode,      s.multisample, s.scissor};
    std::memcpy(w, v, sizeof v);
}

GlFixedState GetFixed(const GlCombination& c) {
    const uint32_t* w = &c.words[kFixed];
    GlFixedState s;
    s.depthTest = w[0];
    s.depthWrite = w[1];
    s.depthFunc = w[2];
    s.cull = w[3];
    s.cullFace = w[4];
    s.blend = w[5];
    s.srcBlend = w[6];
    s.dstBlend = w[7];
    s.colorWrite = w[8];
    s.stencil = w[9];
    s.stencilFunc = w[10];
    s.stencilMask = w[11];
    s.stencilWriteMask = w[12];
    s.stencilFail = w[13];
    s.stencilZFail = w[14];
    s.stencilPass = w[15];
    s.shadeModel = w[16];
    s.polygonMode = w[17];
    s.multisample = w[18];
    s.scissor = w[19];
    return s;
}

bool PowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

}   // namespace

size_t GlCombinationHash::operator()(const GlCombination& c) const {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t w : c.words) h = (h ^ w) * 1099511628211ull;
    return static_cast<size_t>(h);
}

std::string GlCombination::Text() const {
    std::string s;
    for (uint32_t w : words) {
        if (!s.empty()) s += ' ';
        s += std::to_string(w);
    }
    return s;
}

bool GlCombination::Parse(const std::string& text, GlCombination& out) {
    std::istringstream in(text);
    for (uint32_t& w : out.words)
        if (!(in >> w)) return false;
    std::string rest;
    return !(in >> rest);
}

GlSampling GlSampling::Of(int width, int height, int levels, GLint minF, GLint magF, GLint wrapS, GLint wrapT) {
    GlSampling s;
    s.bound = true;
    s.potWidth = PowerOfTwo(width);
    s.potHeight = PowerOfTwo(height);
    s.mipmapped = levels > 1;
    s.minFilter = minF;
    s.magFilter = magF;
    s.wrapS = wrapS;
    s.wrapT = wrapT;
    return s;
}

GlCombination GlDevice::CombinationOf(const ProgramKey* program, uint32_t primitive, bool buffer,
                                      const GlSampling stages[2]) const {
    GlCombination c;
    if (program) {
        c.words[kProgram] = static_cast<uint32_t>(program->bits);
        c.words[kProgram + 1] = static_cast<uint32_t>(program->bits >> 32);
        c.words[kProgram + 2] = static_cast<uint32_t>(program->more);
        c.words[kProgram + 3] = static_cast<uint32_t>(program->more >> 32);
        c.words[kFvf] = fvf_;
    } else {
        for (int i = 0; i < 4; ++i) c.words[kProgram + i] = kProgram2D;
    }
    c.words[kDraw] = primitive | (buffer ? 16u : 0u) | (ArraysSettled() ? 0u : kEarlyArrays);
    PutFixed(c, fixed_);
    for (int s = 0; s < 2; ++s) {
        const GlSampling& t = stages[s];
        if (!t.bound) continue;
        uint32_t* w = &c.words[kStages + s * kStageWords];
        const uint32_t v[kStageWords] = {1,
                                         t.potWidth,
                                         t.potHeight,
                                         t.mipmapped,
                                         static_cast<uint32_t>(t.minFilter),
                                         static_cast<uint32_t>(t.magFilter),
                                         static_cast<uint32_t>(t.wrapS),
                                         static_cast<uint32_t>(t.wrapT)};
        std::memcpy(w, v, sizeof v);
    }
    return c;
}

void GlDevice::NoteCombination(const GlCombination& c) {
    lastDrawn_ = c;
    if (combinationsOut_.empty()) return;
    combinationsSeen_.emplace(c, 0).first->second |= kCombinationDrawn;
}

// A texture of the given shape for the warm-up draws: 4 texels a side where the
// game's is a power of two, 3 where not, with every mip level or only the first.
GLuint GlDevice::WarmUpTexture(bool potWidth, bool potHeight, bool mipmapped) {
    const int key = (potWidth ? 1 : 0) | (potHeight ? 2 : 0) | (mipmapped ? 4 : 0);
    if (warmTextures_[key]) return warmTextures_[key];
    const int w = potWidth ? 4 : 3, h = potHeight ? 4 : 3;
    const std::vector<uint8_t> texels(static_cast<size_t>(w) * h * 4, 200);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipmapped ? 2 : 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    if (mipmapped) glGenerateMipmap(GL_TEXTURE_2D);
    warmTextures_[key] = id;
    return id;
}

// Mesa's vertex array object groups its attribute arrays into vertex buffers by
// binding (an interleaved set is one buffer) while they have changed at most four
// times, and gives each attribute a buffer of its own from then on; the vertex code the
// rasteriser builds depends on that grouping. Draws of no vertices, each from attribute
// arrays pointing elsewhere, take it to the grouping every frame draws with before the
// warm-up builds any code.
void GlDevice::SettleArrays() {
    static const float nowhere[2 * (kArraysSettle + 3)] = {};
    glUseProgram(program2d_);
    current_ = nullptr;
    if (boundArrayBuffer_) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        boundArrayBuffer_ = 0;
    }
    for (GLuint i = 1; i < 5; ++i)
        if (enabledAttribs_ & (1u << i)) glDisableVertexAttribArray(i);
    if (!(enabledAttribs_ & 1u)) glEnableVertexAttribArray(0);
    enabledAttribs_ = 1u;
    for (int i = 0; i < kArraysSettle + 3; ++i) {
        const float* at = &nowhere[2 * i];
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, at);
        NoteArrays({1u, 0, at, 8, GlArrays::kLayout2D});
        glDrawArrays(GL_POINTS, 0, 0);
    }
}

void GlDevice::WarmUp() {
    combinationsOut_ = std::getenv("TARNIX_GL_COMBINATIONS") ? std::getenv("TARNIX_GL_COMBINATIONS") : "";
    if (const char* ms = std::getenv("TARNIX_GL_SLOW_DRAWS")) slowDrawMs_ = std::max(0.0, std::atof(ms));
    // Free (no vertices), and done without the warm-up too, so that the lists written
    // with it off name the arrays as every frame after start-up draws with them.
    SettleArrays();
    if (PlainPath("warmup")) return;
    const double start = NowMs();
    // A corner of the target; the clear after the last draw leaves it as new.
    glViewport(0, 0, 8, 8);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    int drawn = 0;
    for (const char* text : kKnownCombinations) {
        GlCombination c;
        if (!GlCombination::Parse(text, c)) continue;
        WarmUpOne(c, buffer);
        ++drawn;
        // As drawn: whether the arrays had settled is the driver's history, not the list's.
        c.words[kDraw] = (c.words[kDraw] & ~kEarlyArrays) | (ArraysSettled() ? 0u : kEarlyArrays);
        if (!combinationsOut_.empty()) combinationsSeen_.emplace(c, kCombinationWarmed);
    }
    glFinish();
    if (slowDrawMs_ > 0)
        std::fprintf(stderr, "tarnix: warm-up: %d combinations in %.1f ms\n", drawn, NowMs() - start);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    boundArrayBuffer_ = 0;
    glDeleteBuffers(1, &buffer);
    for (GLuint& t : warmTextures_) {
        if (t) glDeleteTextures(1, &t);
        t = 0;
    }
    for (int s = 1; s >= 0; --s) {
        glActiveTexture(GL_TEXTURE0 + s);
        glBindTexture(GL_TEXTURE_2D, 0);
        boundTex_[s] = 0;
    }
    glUseProgram(0);
    current_ = nullptr;
    ClearNewTarget();
}

void GlDevice::WarmUpOne(const GlCombination& c, GLuint buffer) {
    const bool flat = c.words[kProgram] == kProgram2D && c.words[kProgram + 1] == kProgram2D;
    VertexLayout layout;
    PipelineDesc d;
    if (flat) {
        glUseProgram(program2d_);
        current_ = nullptr;
        glUniform2f(p2dScreen_, 2.0f / 8, 2.0f / 8);
        glUniform4f(p2dColor_, 1, 1, 1, 1);
        glUniform1i(p2dTex_, 0);
        layout.size = 16;
    } else {
        ProgramKey key;
        key.bits = c.words[kProgram] | static_cast<uint64_t>(c.words[kProgram + 1]) << 32;
        key.more = c.words[kProgram + 2] | static_cast<uint64_t>(c.words[kProgram + 3]) << 32;
        d = PipelineDesc::Unpack(key);
        if (!(d.Pack() == key)) return;   // a list older than the key's layout
        layout = LayoutOf(c.words[kFvf]);
        if (!layout.valid) return;
        GlProgram& p = ProgramFor(d);
        glUseProgram(p.id);
        current_ = &p;
        // Vertices given in clip space; the real values are uploaded at the first draw.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (p.mvp >= 0) glUniformMatrix4fv(p.mvp, 1, GL_FALSE, identity);
        p.vTransform = ~0ull;
        if (p.screen >= 0) glUniform4f(p.screen, 2.0f / width_, 2.0f / height_, 0, 0);
        p.vScreen = 1;
    }
    GlFixedState s = GetFixed(c);
    s.scissorBox = {0, 0, 8, 8};
    SyncFixed(s);
    for (int st = 0; st < 2; ++st) {
        const uint32_t* w = &c.words[kStages + st * kStageWords];
        if (!w[0]) continue;
        const GLuint tex = WarmUpTexture(w[1], w[2], w[3]);
        glActiveTexture(GL_TEXTURE0 + st);
        glBindTexture(GL_TEXTURE_2D, tex);
        boundTex_[st] = tex;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(w[4]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(w[5]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(w[6]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(w[7]));
        glActiveTexture(GL_TEXTURE0);
    }
    // Four vertices of the layout: a small quad in the corner, its other values zero.
    std::vector<uint8_t> vertices(static_cast<size_t>(layout.size) * 4, 0);
    const float clip[4][4] = {{-1, -1, 0.5f, 1}, {1, -1, 0.5f, 1}, {-1, 1, 0.5f, 1}, {1, 1, 0.5f, 1}};
    const float pixels[4][4] = {{0, 0, 0.5f, 1}, {8, 0, 0.5f, 1}, {0, 8, 0.5f, 1}, {8, 8, 0.5f, 1}};
    for (int i = 0; i < 4; ++i) {
        const float* v = flat || layout.pretransformed ? pixels[i] : clip[i];
        std::memcpy(&vertices[static_cast<size_t>(i) * static_cast<size_t>(layout.size)], v,
                    flat ? 8 : (layout.pretransformed ? 16 : 12));
    }
    const bool fromBuffer = (c.words[kDraw] & 16u) != 0;
    const uint8_t* base = vertices.data();
    if (fromBuffer) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size()), vertices.data(), GL_STREAM_DRAW);
        boundArrayBuffer_ = buffer;
        base = nullptr;
    } else if (boundArrayBuffer_) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        boundArrayBuffer_ = 0;
    }
    if (flat) {
        Bind2DAttributes(base);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        return;
    }
    BindAttributes(layout, base, static_cast<GLsizei>(layout.size));
    switch (c.words[kDraw] & 15u) {
        case kPrimitivePoints: glDrawArrays(GL_POINTS, 0, 4); break;
        case kPrimitiveLines: glDrawArrays(GL_LINE_STRIP, 0, 4); break;
        default: glDrawArrays(GL_TRIANGLE_STRIP, 0, 4); break;
    }
}

GlDevice::SlowDrawTimer::SlowDrawTimer(GlDevice& d) : device(d) {
    if (device.slowDrawMs_ > 0) start = NowMs();
}

GlDevice::SlowDrawTimer::~SlowDrawTimer() {
    if (device.slowDrawMs_ <= 0) return;
    const double ms = NowMs() - start;
    if (ms > device.slowDrawMs_)
        std::fprintf(stderr, "tarnix: frame %d: a draw took %.1f ms: %s\n", device.frame_, ms,
                     device.lastDrawn_.Text().c_str());
}

void GlDevice::WriteCombinations() const {
    if (combinationsOut_.empty()) return;
    FILE* f = std::fopen(combinationsOut_.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "tarnix: cannot write %s\n", combinationsOut_.c_str());
        return;
    }
    for (const auto& [c, how] : combinationsSeen_) {
        if (!(how & kCombinationDrawn)) continue;
        std::fprintf(f, "%s %s\n", (how & kCombinationWarmed) ? "warm" : "late", c.Text().c_str());
    }
    std::fclose(f);
}
