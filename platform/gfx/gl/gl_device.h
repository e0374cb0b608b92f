// The Device over OpenGL 2.1 (compatibility) with small GLSL 1.20 programs that
// reproduce the fixed-function pipeline the game was written for: per-vertex
// lighting with range cut-off, w-based fog, texture stage combiners, point sprites.
// Programs are generated per combination of the states that change the maths and
// cached, so a frame of unchanged state costs no compilation and few GL calls.
#pragma once
#include <epoxy/gl.h>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "platform/gfx/device.h"
#include "platform/gfx/occlusion.h"

struct SDL_Window;
typedef void* SDL_GLContext;
struct GlMeshData;   // a mesh's GL copy and its pieces (gl_draw.cpp)

// Held (weakly) by every GL resource so its destructor only touches GL while
// the context that owns it still exists.
struct GlContextLife {};

class GlTexture : public Texture {
public:
    ~GlTexture() override;
    GLuint id = 0;
    std::weak_ptr<GlContextLife> life;
    // The sampler state last put on the GL object: D3D keeps filters per stage,
    // GL per texture, so draws re-apply only what differs.
    GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
    // Every texel's alpha is 255, so every filtered sample's alpha is exactly 1.
    bool opaque = false;
};

// Everything that selects a generated program, packed into two integers.
struct ProgramKey {
    uint64_t bits = 0, more = 0;
    bool operator==(const ProgramKey& o) const { return bits == o.bits && more == o.more; }
};
struct ProgramKeyHash {
    size_t operator()(const ProgramKey& k) const {
        return std::hash<uint64_t>()(k.bits ^ (k.more * 0x9E3779B97F4A7C15ull));
    }
};

// The decoded form of a key, as the source generator reads it.
struct PipelineDesc {
    bool pretransformed = false;
    bool hasNormal = false, hasDiffuse = false, hasSpecular = false, hasTex = false;
    bool lighting = false, colorVertex = false, specular = false, normalize = false;
    int numLights = 0;   // lit draws only, 0..8
    int fogMode = 0;     // 0 none, 1 exp, 2 exp2, 3 linear
    // Linear fog's factor is computed per vertex (unclamped, so affine in eye depth and
    // interpolated without loss) and only clamped per fragment.
    bool vertexFog = false;
    bool points = false, pointScale = false, pointSprite = false;
    struct Stage {
        int colorOp = 1, colorArg1 = 2, colorArg2 = 1, alphaOp = 1, alphaArg1 = 2, alphaArg2 = 1;
        bool texture = false;
    } stage[2];
    int alphaFunc = 0;   // 0 = no alpha test, else the comparison
    ProgramKey Pack() const;
    static PipelineDesc Unpack(const ProgramKey& key);
};

struct GlProgram {
    GLuint id = 0;
    int numLights = 0;
    // Uniform locations (-1 when the program does not use them).
    GLint mvp = -1, worldView = -1, normalMat = -1, screen = -1;
    GLint lightPos = -1, lightDir = -1, lightAtt = -1, lightSpot = -1, lightDif = -1, lightAmb = -1,
          lightSpec = -1;
    GLint matDif = -1, matAmb = -1, matSpec = -1, matEmi = -1, matPower = -1, ambient = -1;
    GLint fog = -1, fogColor = -1, point = -1, pointScale = -1, tfactor = -1, alphaRef = -1;
    GLint tex0 = -1, tex1 = -1;
    // Versions of the uniform groups last uploaded to this program.
    uint64_t vTransform = ~0ull, vLights = ~0ull, vMaterial = ~0ull, vFog = ~0ull, vPoint = ~0ull, vMisc = ~0ull,
             vScreen = ~0ull;
};

// Whether a saving is turned off, to check that the faster path draws the same
// picture: TARNIX_GL_PLAIN=1 (or all) turns off every one, or names some, comma
// separated (window, stencil, fog, cull, occlusion, warmup).
bool PlainPath(const char* saving);

// Builds the GLSL of a pipeline (gl_shaders.cpp).
std::string GenerateVertexShader(const PipelineDesc& d);
std::string GenerateFragmentShader(const PipelineDesc& d);
// Compiles and links; throws DeviceError with the driver's log on failure.
GLuint BuildProgram(const std::string& vs, const std::string& fs, const char* what);

// GL state the device drives, mirrored so unchanged values cost no call.
struct GlFixedState {
    bool depthTest = false, depthWrite = true;
    GLenum depthFunc = GL_LESS;
    bool cull = false;
    GLenum cullFace = GL_BACK;
    bool blend = false;
    GLenum srcBlend = GL_ONE, dstBlend = GL_ZERO;
    bool colorWrite = true;   // red, green and blue; alpha is never written
    bool stencil = false;
    GLenum stencilFunc = GL_ALWAYS;
    GLint stencilRef = 0;
    GLuint stencilMask = ~0u, stencilWriteMask = ~0u;
    GLenum stencilFail = GL_KEEP, stencilZFail = GL_KEEP, stencilPass = GL_KEEP;
    GLenum shadeModel = GL_SMOOTH;
    GLenum polygonMode = GL_FILL;
    bool multisample = true;
    bool scissor = false;
    std::array<GLint, 4> scissorBox{};   // x, y from the bottom, width, height
};

// How a draw samples one texture stage, as far as it can make the rasteriser build
// new code: the sampler state and the texture's shape.
struct GlSampling {
    bool bound = false, potWidth = false, potHeight = false, mipmapped = false;
    GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
    static GlSampling Of(int width, int height, int levels, GLint minF, GLint magF, GLint wrapS, GLint wrapT);
};

// The vertex arrays as the driver sees them at a draw: which attributes are enabled,
// where they come from and how they are laid out.
struct GlArrays {
    uint32_t enabled = 0;
    GLuint buffer = 0;
    const void* base = nullptr;
    GLsizei stride = 0;
    uint32_t layout = 0;   // the attributes' offsets (BindAttributes), or kLayout2D for the overlays' quads
    static constexpr uint32_t kLayout2D = 0xFFFFFFFFu;
    bool operator==(const GlArrays& o) const {
        return enabled == o.enabled && buffer == o.buffer && base == o.base && stride == o.stride &&
               layout == o.layout;
    }
};

// One combination of program, fixed state, vertex layout and sampling (gl_warmup.cpp).
struct GlCombination {
    static constexpr size_t kWords = 42;
    std::array<uint32_t, kWords> words{};
    bool operator==(const GlCombination& o) const { return words == o.words; }
    std::string Text() const;   // the words in decimal, space separated
    static bool Parse(const std::string& text, GlCombination& out);
};
struct GlCombinationHash {
    size_t operator()(const GlCombination& c) const;
};

class GlDevice : public Device {
public:
    GlDevice(SDL_Window* window, const PresentParameters& params, uint32_t behaviourFlags);
    ~GlDevice() override;

    void Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
    void BeginScene() override {}
    void EndScene() override {}
    void Present() override;

    void SetTransform(TransformType type, const Matrix& m) override;
    void SetMaterial(const Material& material) override;
    void SetTexture(uint32_t stage, const Texture* texture) override;
    void SetLight(uint32_t index, const Light& light) override;
    void LightEnable(uint32_t index, bool enable) override;
    void SetRenderState(RenderState state, uint32_t value) override;
    void SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) override;
    void SetVertexShader(uint32_t fvf) override;
    void SetScissorRect(const Rect& rect) override;
    void DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* data, uint32_t stride) override;
    void DrawMeshSubset(const Mesh& mesh, uint32_t subset) override;
    void DrawMeshSubsets(const Mesh& mesh, const SubsetLook* looks, uint32_t count) override;

    TexturePtr CreateTexture(const Image& image, int mipLevels, const std::string& name) override;
    FontPtr CreateFont(int pointSize) override;
    void DrawText(const Font& font, const std::string& utf8, const Rect& rect, uint32_t format,
                  uint32_t color) override;
    void DrawSprite(const Texture* texture, const Vector2& scale, const Vector2& centre, float rotation,
                    const Vector2& translation, uint32_t color) override;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    Image ReadFrame() override;

    // Pieces of meshes drawn whole by DrawMeshSubsets: in view, and of those, hidden
    // behind the mesh's own opaque faces and left out.
    struct PieceCounts {
        uint64_t inView = 0, hidden = 0;
    };
    const PieceCounts& Pieces() const { return pieceCounts_; }

    bool Multisampled() const { return samples_ > 0; }
    bool Fullscreen() const { return fullscreen_; }
    bool DrawsToWindow() const { return direct_; }

private:
    struct VertexLayout {
        bool valid = false, pretransformed = false;
        int size = 0, normal = -1, diffuse = -1, specular = -1, tex = -1;
    };
    static VertexLayout LayoutOf(uint32_t fvf);

    void CreateTargets(uint32_t wantSamples);
    bool CanDrawToWindow();
    void LeaveWindowTarget();
    void InitStates();
    PipelineDesc Describe(const VertexLayout& layout, bool points) const;
    GlProgram& ProgramFor(const PipelineDesc& d);
    void UploadUniforms(GlProgram& p, const PipelineDesc& d);
    void SyncFixed(const GlFixedState& want);
    GlFixedState FixedFromStates(bool alphaIsOne) const;
    bool AlphaIsOne(const PipelineDesc& d) const;
    void BindStageTexture(int stage, const GlTexture* tex, bool forSprite);
    void BindAttributes(const VertexLayout& layout, const uint8_t* base, GLsizei stride);
    void Bind2DAttributes(const uint8_t* base);
    void NoteArrays(const GlArrays& arrays);
    void SettleArrays();
    // False when the draw could change no pixel, so it need not be made at all.
    bool PrepareDraw(const VertexLayout& layout, uint32_t primitive, const uint8_t* base, GLsizei stride);
    static constexpr uint32_t kPrimitivePoints = 0, kPrimitiveLines = 1, kPrimitiveTriangles = 2;
    // State combinations: drawn once at creation, and noted when asked to.
    GlCombination CombinationOf(const ProgramKey* program, uint32_t primitive, bool buffer,
                                const GlSampling stages[2]) const;
    void NoteCombination(const GlCombination& c);
    void WarmUp();
    void WarmUpOne(const GlCombination& c, GLuint buffer);
    GLuint WarmUpTexture(bool potWidth, bool potHeight, bool mipmapped);
    void WriteCombinations() const;
    // TARNIX_GL_SLOW_DRAWS=MS: every draw call that takes longer is reported with its
    // frame and combination (the software rasteriser builds its code inside the call).
    struct SlowDrawTimer {
        explicit SlowDrawTimer(GlDevice& device);
        ~SlowDrawTimer();
        GlDevice& device;
        double start = 0;
    };
    bool StencilRejectsAll(const GlFixedState& s) const;
    void UpdateViewPlanes();
    bool BoxOutsideView(const float lo[3], const float hi[3]) const;
    GlMeshData* MeshData(const Mesh& mesh);
    bool PrepareOcclusion(const Mesh& mesh, GlMeshData& data, const SubsetLook* looks, uint32_t count);
    void Draw2DQuad(GLuint texture, const GlSampling& sampling, const float corners[4][2], const float uv[4][2],
                    uint32_t color);
    void ResolveForRead();
    void ClearNewTarget();   // black, alpha 1, depth 1, stencil 0

    uint32_t Rs(RenderState s) const { return rs_[static_cast<uint32_t>(s)]; }
    float RsFloat(RenderState s) const;

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::shared_ptr<GlContextLife> life_;
    int width_ = 0, height_ = 0;
    bool fullscreen_ = false;
    int samples_ = 0;
    GLuint fbo_ = 0, colorRb_ = 0, depthRb_ = 0, resolveFbo_ = 0, resolveRb_ = 0;
    bool resolved_ = false;
    // The value every stencil sample holds from a clear until a draw may write it; -1
    // when not known. A draw whose stencil test that value fails everywhere is skipped.
    int stencilKnown_ = -1;
    bool stencilSaving_ = true;
    bool autoDepth_ = true;
    bool vertexFog_ = true;
    // Pieces of a mesh wholly outside the view are not drawn; the planes of the view
    // volume follow the transform's version.
    bool cullSaving_ = true;
    uint64_t planesVersion_ = 0;
    float planes_[6][4] = {};
    std::vector<GLsizei> drawCounts_;
    std::vector<const void*> drawOffsets_;
    // Pieces hidden behind a mesh's own opaque faces are not drawn either, while
    // DrawMeshSubsets draws the mesh that is `occluding_`; the pixel step to which the
    // rasteriser snaps vertices.
    bool occlusionSaving_ = true;
    const Mesh* occluding_ = nullptr;
    OcclusionBuffer occlusion_;
    double snap_ = 1.0 / 16;
    std::vector<uint8_t> opaqueSubsets_;
    std::vector<ProgramKey> programOf_;
    struct OcclusionSheet {
        uint32_t begin = 0, end = 0;
        double nearest = 0;
    };
    std::vector<uint32_t> occluderFaces_, sheetOf_, sheetRoot_, sheetStart_, sheetIndex_;
    std::vector<OcclusionSheet> sheets_;
    std::vector<uint8_t> rims_, sheetRims_;
    std::vector<const OcclusionVertex*> sheetCorners_;
    PieceCounts pieceCounts_;
    // TARNIX_GL_COMBINATIONS: where to write the combinations drawn, and each one's story.
    static constexpr uint8_t kCombinationWarmed = 1, kCombinationDrawn = 2;
    std::string combinationsOut_;
    std::unordered_map<GlCombination, uint8_t, GlCombinationHash> combinationsSeen_;
    GLuint warmTextures_[8] = {};
    // Mesa groups the attribute arrays into vertex buffers one way while the context's
    // arrays have changed at most four times and another way from then on, and the
    // rasteriser's vertex code is built per grouping; a combination notes which.
    static constexpr int kArraysSettle = 5;
    GlArrays arrays_;
    int arrayChanges_ = 0;
    bool ArraysSettled() const { return arrayChanges_ >= kArraysSettle; }
    double slowDrawMs_ = 0;
    int frame_ = 0;
    GlCombination lastDrawn_;
    // The frame is drawn straight into the window's back buffer (fbo_ is then 0):
    // no copy at Present.
    bool direct_ = false;
    // Mesa stores a window's rows top first, so it draws into the window flipped; our
    // own framebuffer is drawn flipped the same way (clip origin at the upper left)
    // and turned at Present, so that both rasterise edges and round alike and give
    // the very same frame. Without clip control only our framebuffer is used.
    bool haveClipControl_ = false, topDown_ = false;

    // Device state in the game's terms.
    std::array<uint32_t, 256> rs_{};
    std::array<std::array<uint32_t, 32>, 2> tss_{};
    const GlTexture* textures_[2] = {nullptr, nullptr};
    uint32_t fvf_ = 0;
    Matrix world_, view_, projection_;
    Material material_;
    std::array<Light, 8> lights_{};
    std::array<bool, 8> lightOn_{};

    // Versions of the uniform groups, bumped by the setters.
    uint64_t vTransform_ = 1, vLights_ = 1, vMaterial_ = 1, vFog_ = 1, vPoint_ = 1, vMisc_ = 1;

    std::unordered_map<ProgramKey, GlProgram, ProgramKeyHash> programs_;
    GlProgram* current_ = nullptr;
    GLuint program2d_ = 0;
    GLint p2dScreen_ = -1, p2dColor_ = -1, p2dTex_ = -1;
    GLuint whiteTexture_ = 0;

    GlFixedState fixed_;
    Rect scissorRect_;
    GLuint boundTex_[2] = {0, 0};
    uint32_t enabledAttribs_ = 0;
    GLuint boundArrayBuffer_ = 0, boundElementBuffer_ = 0;
    bool haveProvoking_ = false;
};
