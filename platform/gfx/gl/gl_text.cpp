// Fonts (SDL2_ttf, a sans face found through fontconfig), text and the 2-D sprite.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <cmath>
#include <cstdio>
#include <list>
#include <unordered_map>
#include <unistd.h>
#include "platform/gfx/gl/gl_device.h"
#include "platform/gfx/maths.h"

namespace {

// Draws screen-space overlays: strings rendered by SDL_ttf and sprites rotated about a point.
// CreateFont opens a face, and DrawText asks that font for a texture of the whole string, which
// stays in a small least-recently-used cache. DrawText and DrawSprite each work out four corners
// in pixels and hand them to Draw2DQuad, which sets the overlay state and issues the draw. They
// share the device's record of what is bound, so code here that binds a texture behind that record
// has to correct it before the next draw.
constexpr const char* kFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The first call does the search and later calls return its answer for the life of the process. If
// the match is missing or unreadable, the fallback path is returned without being tested, so
// opening it can still fail in CreateFont.
std::string FindSansFont() {
    static std::string cached;
    if (!cached.empty()) return cached;
    std::string path;
    // A private configuration, released at once: nothing of fontconfig stays alive.
    if (FcConfig* config = FcInitLoadConfigAndFonts()) {
        FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
        if (pat) {
            FcConfigSubstitute(config, pat, FcMatchPattern);
            FcDefaultSubstitute(pat);
            FcResult result = FcResultNoMatch;
            FcPattern* match = FcFontMatch(config, pat, &result);
            FcChar8* file = nullptr;
            // The string returned through file belongs to the match pattern, so it is copied into
            // path before the pattern is destroyed.
            if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                path = reinterpret_cast<const char*>(file);
            if (match) FcPatternDestroy(match);
            FcPatternDestroy(pat);
        }
        FcConfigDestroy(config);
    }
    if (path.empty() || access(path.c_str(), R_OK) != 0) path = kFallbackFont;
    cached = path;
    return cached;
}

// A rendered string, kept while it is drawn again frame after frame (the HUD).
struct TextImage {
    GLuint texture = 0;
    int width = 0, height = 0;
    // Position of this string in the font's lru list. List iterators survive splicing and the
    // insertion or removal of other entries, so it stays good until this entry is evicted.
    std::list<std::string>::iterator age;
};

// Owns the open face and the texture of each cached string. Every key in cache has exactly one
// entry in lru, and the two must be changed together.
class GlFont : public Font {
public:
    ~GlFont() override {
        // Texture names mean something only while their context exists; once life has expired
        // there is nothing left to delete them from.
        if (!life.expired())
            for (auto& [text, img] : cache) glDeleteTextures(1, &img.texture);
        if (ttf) TTF_CloseFont(ttf);
    }
    TTF_Font* ttf = nullptr;
    std::weak_ptr<GlContextLife> life;
    std::unordered_map<std::string, TextImage> cache;
    std::list<std::string> lru;   // most recent first
    static constexpr size_t kMaxCached = 48;

    // Returns the cached image or renders and uploads a new one, or returns null if rendering or
    // conversion fails. The pointer stays valid until the entry is evicted, which a later call
    // with a new string may do. A miss leaves the new texture bound on unit 0 without telling the
    // device.
    const TextImage* Get(const std::string& text) {
        auto it = cache.find(text);
        if (it != cache.end()) {
            lru.splice(lru.begin(), lru, it->second.age);
            return &it->second;
        }
        // Rendered in white so that the draw colour can tint it; one cached texture then serves a
        // string in any colour.
        SDL_Color white{255, 255, 255, 255};
        // Lines break only where the text says so, as with the original's text call.
        SDL_Surface* surf = text.find('\n') != std::string::npos
                                ? TTF_RenderUTF8_Blended_Wrapped(ttf, text.c_str(), white, 0)
                                : TTF_RenderUTF8_Blended(ttf, text.c_str(), white);
        if (!surf) return nullptr;
        // On a little-endian machine ABGR8888 lies in memory as R, G, B, A bytes, the order the
        // GL_RGBA upload below reads.
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(surf);
        if (!rgba) return nullptr;
        TextImage img;
        img.width = rgba->w;
        img.height = rgba->h;
        glGenTextures(1, &img.texture);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, img.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // SDL may pad its rows, so GL is given the row length in pixels: a pitch of 416 bytes
        // means 104 pixels, even if the image is only 101 wide. It is set back to 0 afterwards
        // because it would skew later uploads.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba->w, rgba->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba->pixels);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        SDL_FreeSurface(rgba);
        // Room is made before the new entry goes in, so the image about to be returned cannot be
        // the one evicted. With 48 strings held, a 49th drops the one unused for longest.
        if (cache.size() >= kMaxCached) {
            auto old = cache.find(lru.back());
            glDeleteTextures(1, &old->second.texture);
            cache.erase(old);
            lru.pop_back();
        }
        lru.push_front(text);
        img.age = lru.begin();
        return &cache.emplace(text, img).first->second;
    }
};

}   // namespace

FontPtr GlDevice::CreateFont(int pointSize) {
    if (!TTF_WasInit() && TTF_Init() != 0)
        throw DeviceError(std::string("cannot start the font renderer: ") + TTF_GetError());
    const std::string path = FindSansFont();
    // Point sizes are those of the original's window font, at 96 dots per inch.
    const int size = pointSize > 0 ? pointSize : 8;
    TTF_Font* ttf = TTF_OpenFontDPI(path.c_str(), size, 96, 96);
    if (!ttf && path != kFallbackFont) ttf = TTF_OpenFontDPI(kFallbackFont, size, 96, 96);
    if (!ttf) throw DeviceError("cannot open the font " + path + ": " + TTF_GetError());
    auto font = std::make_shared<GlFont>();
    font->ttf = ttf;
    font->pointSize = pointSize;
    font->life = life_;
    return font;
}

void GlDevice::DrawText(const Font& font, const std::string& utf8, const Rect& rect, uint32_t, uint32_t color) {
    auto* f = dynamic_cast<GlFont*>(const_cast<Font*>(&font));
    if (!f || utf8.empty()) return;
    const TextImage* img = f->Get(utf8);
    // Zero matches no generated texture name, so Draw2DQuad is certain to bind the string's
    // texture.
    boundTex_[0] = 0;   // Get may have bound its own texture
    if (!img || img->width == 0) return;
    const float x = static_cast<float>(rect.left), y = static_cast<float>(rect.top);
    const float w = static_cast<float>(img->width), h = static_cast<float>(img->height);
    // Only the rectangle's left and top are used: text is neither scaled nor clipped to it. A
    // 100x16 image at (10, 20) ends at (110, 36).
    const float corners[4][2] = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const GlSampling sampling =
        GlSampling::Of(img->width, img->height, 1, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    Draw2DQuad(img->texture, sampling, corners, uv, color);
}

void GlDevice::DrawSprite(const Texture* texture, const Vector2& scale, const Vector2& centre, float rotation,
                          const Vector2& translation, uint32_t color) {
    const auto* tex = dynamic_cast<const GlTexture*>(texture);
    if (!tex) return;
    // Scale, then rotate about the centre (given in scaled pixels), then move.
    const float c = std::cos(rotation), s = std::sin(rotation);
    const float w = static_cast<float>(tex->width), h = static_cast<float>(tex->height);
    const float local[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    float corners[4][2];
    for (int i = 0; i < 4; ++i) {
        // Worked case: a 10x10 texture with scale 2, centre (10, 10) and a quarter turn. The top
        // left corner becomes (-10, -10), turns to (10, -10) and lands at (20, 0) plus the
        // translation, where the top right corner was.
        const float px = local[i][0] * scale.x - centre.x, py = local[i][1] * scale.y - centre.y;
        // Row-vector rotation about z: on a y-down screen a positive angle turns clockwise.
        corners[i][0] = px * c - py * s + centre.x + translation.x;
        corners[i][1] = px * s + py * c + centre.y + translation.y;
    }
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // This must come before the sampling is described, because it updates the filter and wrap
    // values in tex that the next statement reads.
    BindStageTexture(0, tex, true);
    const GlSampling sampling = GlSampling::Of(tex->width, tex->height, tex->levels, tex->minFilter,
                                               tex->magFilter, tex->wrapS, tex->wrapT);
    Draw2DQuad(tex->id, sampling, corners, uv, color);
}

// Corners and uv come in strip order: top left, top right, bottom left, bottom right. Corners are
// in target pixels.
void GlDevice::Draw2DQuad(GLuint texture, const GlSampling& sampling, const float corners[4][2],
                          const float uv[4][2], uint32_t color) {
    // The overlays draw with their own state and leave the game's untouched.
    GlFixedState s = fixed_;
    s.depthTest = false;
    s.cull = false;
    s.blend = true;
    s.srcBlend = GL_SRC_ALPHA;
    s.dstBlend = GL_ONE_MINUS_SRC_ALPHA;
    s.colorWrite = true;
    s.stencil = false;
    s.polygonMode = GL_FILL;
    // The scissor is the one state an overlay keeps, as set now rather than as last drawn.
    const GlFixedState now = FixedFromStates(false);
    s.scissor = now.scissor;
    s.scissorBox = now.scissor ? now.scissorBox : fixed_.scissorBox;
    SyncFixed(s);
    glUseProgram(program2d_);
    // current_ records the pipeline program in use, and none is once program2d_ has been selected.
    current_ = nullptr;
    // Scales pixels to the 2 units that clip space spans: at a width of 800 each pixel is 0.0025.
    glUniform2f(p2dScreen_, 2.0f / width_, 2.0f / height_);
    const ColorValue c = UnpackColor(color);
    glUniform4f(p2dColor_, c.r, c.g, c.b, c.a);
    glUniform1i(p2dTex_, 0);
    if (boundTex_[0] != texture) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        boundTex_[0] = texture;
    }
    // With a buffer bound, GL would take the vertex pointer as an offset into it. The vertices are
    // in local memory, so buffer 0 has to be bound before the attributes are set.
    if (boundArrayBuffer_) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        boundArrayBuffer_ = 0;
    }
    float verts[4][4];
    for (int i = 0; i < 4; ++i) {
        verts[i][0] = corners[i][0];
        verts[i][1] = corners[i][1];
        verts[i][2] = uv[i][0];
        verts[i][3] = uv[i][1];
    }
    Bind2DAttributes(reinterpret_cast<const uint8_t*>(&verts[0][0]));
    if (!combinationsOut_.empty() || slowDrawMs_ > 0) {
        const GlSampling stages[2] = {sampling, GlSampling{}};
        NoteCombination(CombinationOf(nullptr, kPrimitiveTriangles, false, stages));
    }
    // Started after the combination is noted, because its destructor may print lastDrawn_ as the
    // draw that was slow.
    const SlowDrawTimer timer(*this);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    resolved_ = false;
}
