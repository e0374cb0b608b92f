// Textures: creation and the per-texture sampler state draws apply.
#include "platform/gfx/gl/gl_device.h"
#include <algorithm>

// Creates textures from RGBA pictures and, before a draw, binds them to a stage with the right
// filters and wrapping. Both paths keep boundTex_ in step with GL, which lets BindStageTexture
// skip binds already in place. Each texture also remembers the sampler values last given to GL, so
// only changes are sent. The texture object owns its GL name and deletes it only while the context
// is still alive.
GlTexture::~GlTexture() {
    if (id && !life.expired()) glDeleteTextures(1, &id);
}

// A null texture binds the white one and leaves its sampler values alone. Unit 0 is the active
// unit again on return, which code that binds without selecting a unit relies on.
void GlDevice::BindStageTexture(int stage, const GlTexture* tex, bool forSprite) {
    const GLuint id = tex ? tex->id : whiteTexture_;
    if (boundTex_[stage] != id) {
        glActiveTexture(GL_TEXTURE0 + stage);
        glBindTexture(GL_TEXTURE_2D, id);
        boundTex_[stage] = id;
        if (stage != 0) glActiveTexture(GL_TEXTURE0);
    }
    if (!tex) return;
    GLint minF, magF, wrapS, wrapT;
    // Sprites ignore the stage states: they are smoothed and clamped, so opposite edges do not
    // bleed into each other.
    if (forSprite) {
        minF = magF = GL_LINEAR;
        wrapS = wrapT = GL_CLAMP_TO_EDGE;
    } else {
        const auto& t = tss_[stage];
        const uint32_t mag = t[static_cast<uint32_t>(TextureStageState::MagFilter)];
        const uint32_t min = t[static_cast<uint32_t>(TextureStageState::MinFilter)];
        const uint32_t mip = t[static_cast<uint32_t>(TextureStageState::MipFilter)];
        magF = mag >= TexFilter::Linear ? GL_LINEAR : GL_NEAREST;
        const bool lin = min >= TexFilter::Linear;
        // The mip filter counts only when there are levels to choose from. Linear minification
        // with a point mip filter, for example, gives GL_LINEAR_MIPMAP_NEAREST.
        if (tex->levels <= 1 || mip == TexFilter::None) minF = lin ? GL_LINEAR : GL_NEAREST;
        else if (mip == TexFilter::Point) minF = lin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else minF = lin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        auto wrap = [](uint32_t a) {
            return a == 2 ? GL_MIRRORED_REPEAT : (a == 3 || a == 4) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
        };
        wrapS = wrap(t[static_cast<uint32_t>(TextureStageState::AddressU)]);
        wrapT = wrap(t[static_cast<uint32_t>(TextureStageState::AddressV)]);
    }
    GlTexture* m = const_cast<GlTexture*>(tex);
    if (m->minFilter == minF && m->magFilter == magF && m->wrapS == wrapS && m->wrapT == wrapT) return;
    // The unit is selected again because the bind above may have been skipped, and glTexParameteri
    // acts on the active unit's texture.
    if (stage != 0) glActiveTexture(GL_TEXTURE0 + stage);
    if (m->minFilter != minF) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minF);
    if (m->magFilter != magF) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magF);
    if (m->wrapS != wrapS) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    if (m->wrapT != wrapT) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    if (stage != 0) glActiveTexture(GL_TEXTURE0);
    m->minFilter = minF;
    m->magFilter = magF;
    m->wrapS = wrapS;
    m->wrapT = wrapT;
}

// ---------------------------------------------------------------------------
// Textures

TexturePtr GlDevice::CreateTexture(const Image& image, int mipLevels, const std::string& name) {
    if (image.width <= 0 || image.height <= 0)
        throw DeviceError("cannot create texture " + name + ": the picture is empty");
    // Widening to size_t first keeps the product from overflowing int. Surplus data is accepted
    // and ignored.
    if (image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4)
        throw DeviceError("cannot create texture " + name + ": the picture data is incomplete");
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (image.width > maxSize || image.height > maxSize)
        throw DeviceError("cannot create texture " + name + ": " + std::to_string(image.width) + "x" +
                          std::to_string(image.height) + " is larger than the driver's " +
                          std::to_string(maxSize));
    // Counts the levels down to a single texel: a 256x64 picture halves 8 times from 256 to 1, so
    // full is 9. Requests beyond that are cut to it, and zero or less asks for the full chain.
    int full = 1;
    for (int s = std::max(image.width, image.height); s > 1; s >>= 1) ++full;
    const int levels = mipLevels <= 0 ? full : std::min(mipLevels, full);

    auto tex = std::make_shared<GlTexture>();
    tex->width = image.width;
    tex->height = image.height;
    tex->levels = levels;
    tex->sourcePath = name;
    tex->life = life_;
    // Clears errors left by earlier calls, so the check at the end speaks only for this texture.
    while (glGetError() != GL_NO_ERROR) {}
    glGenTextures(1, &tex->id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex->id);
    boundTex_[0] = tex->id;
    // Without this limit GL would expect a chain down to 1x1, and a texture with fewer levels
    // would be incomplete under a mipmap filter. It also bounds what glGenerateMipmap builds.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.rgba.data());
    if (levels > 1) glGenerateMipmap(GL_TEXTURE_2D);
    // Mip levels average texels, so all-255 alpha stays 255 in every level.
    tex->opaque = true;
    const size_t texels = static_cast<size_t>(image.width) * image.height;
    for (size_t i = 0; i < texels && tex->opaque; ++i) tex->opaque = image.rgba[i * 4 + 3] == 255;
    // On a throw, tex releases the last reference and its destructor deletes the GL name.
    if (glGetError() != GL_NO_ERROR)
        throw DeviceError("cannot create texture " + name + ": the driver refused it");
    return tex;
}
