#include "platform/gfx/gl/gl_device.h"
#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/gfx/maths.h"

// Creation, the frame targets, clears, Present and read-back. The state the
// draws translate lives in gl_state.cpp, the draws in gl_draw.cpp, textures
// in gl_texture.cpp, text and sprites in gl_text.cpp.

namespace {

bool EnvFlag(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0;
}

}   // namespace

bool PlainPath(const char* saving) {
    const char* v = std::getenv("TARNIX_GL_PLAIN");
    if (!v || !*v || std::strcmp(v, "0") == 0) return false;
    if (std::strcmp(v, "1") == 0 || std::strcmp(v, "all") == 0) return true;
    const std::string list = std::string(",") + v + ",";
    return list.find(std::string(",") + saving + ",") != std::string::npos;
}

// ---------------------------------------------------------------------------
// Creation and the frame targets

GlDevice::GlDevice(SDL_Window* window, const PresentParameters& params, uint32_t)
    : window_(window),
      life_(std::make_shared<GlContextLife>()),
      autoDepth_(params.enableAutoDepthStencil),
      vertexFog_(!PlainPath("fog")),
      cullSaving_(!PlainPath("cull")),
      occlusionSaving_(!PlainPath("occlusion")) {
    width_ = static_cast<int>(params.backBufferWidth ? params.backBufferWidth : 640);
    height_ = static_cast<int>(params.backBufferHeight ? params.backBufferHeight : 480);
    if (width_ > 16384 || height_ > 16384)
        throw DeviceError("back buffer " + std::to_string(width_) + "x" + std::to_string(height_) +
                          " is too large");

    context_ = SDL_GL_CreateContext(window_);
    if (!context_) throw DeviceError(std::string("cannot create an OpenGL context: ") + SDL_GetError());
    try {
        if (SDL_GL_MakeCurrent(window_, context_) != 0)
            throw DeviceError(std::string("cannot use the OpenGL context: ") + SDL_GetError());
        const int version = epoxy_gl_version();
        if (version < 21)
            throw DeviceError("OpenGL 2.1 is needed, the driver offers " + std::to_string(version / 10) + "." +
                              std::to_string(version % 10));
        if (version < 30 && !epoxy_has_gl_extension("GL_ARB_framebuffer_object"))
            throw DeviceError("the OpenGL driver has no framebuffer objects");
        haveProvoking_ = version >= 32 || epoxy_has_gl_extension("GL_ARB_provoking_vertex");
        haveClipControl_ = version >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
        // Where the rasteriser may move a vertex to: its sub-pixel grid, at least 4 bits.
        GLint subpixelBits = 4;
        glGetIntegerv(GL_SUBPIXEL_BITS, &subpixelBits);
        snap_ = std::ldexp(1.0, -std::clamp<GLint>(subpixelBits, 4, 16));
        // Under a virtual display this fails; frames are then paced by the game alone.
        SDL_GL_SetSwapInterval(0);

        const bool forceWindow = EnvFlag("TARNIX_WINDOWED");
        if (!params.windowed && !forceWindow) {
            if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
                fullscreen_ = true;
                // Full screen is the window manager's job; with none (a bare X server)
                // the window keeps its size, so cover the screen with a borderless one.
                SDL_Rect screen;
                if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) == 0) {
                    int dw = 0, dh = 0;
                    for (int i = 0; i < 10 && (dw != screen.w || dh != screen.h); ++i) {
                        SDL_PumpEvents();
                        SDL_GL_GetDrawableSize(window_, &dw, &dh);
                        if (dw != screen.w || dh != screen.h) SDL_Delay(10);
                    }
                    if (dw != screen.w || dh != screen.h) {
                        SDL_SetWindowFullscreen(window_, 0);
                        SDL_SetWindowBordered(window_, SDL_FALSE);
                        SDL_SetWindowPosition(window_, screen.x, screen.y);
                        SDL_SetWindowSize(window_, screen.w, screen.h);
                    }
                }
            } else {
                std::fprintf(stderr, "tarnix: full screen is not possible (%s); using a window\n", SDL_GetError());
            }
        }
        if (!fullscreen_) {
            SDL_SetWindowFullscreen(window_, 0);
            SDL_SetWindowSize(window_, width_, height_);
            // The run window was made small; grown in place it would hang off the screen.
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }

        CreateTargets(params.multiSampleType >= 2 ? params.multiSampleType : 0);

        program2d_ = BuildProgram(
            "#version 120\n"
            "attribute vec2 aPos; attribute vec2 aTex; uniform vec2 uScreen; varying vec2 vTex;\n"
            "void main() { vTex = aTex;\n"
            "  gl_Position = vec4(aPos.x * uScreen.x - 1.0, 1.0 - aPos.y * uScreen.y, 0.0, 1.0); }\n",
            "#version 120\n"
            "uniform sampler2D uTex; uniform vec4 uColor; varying vec2 vTex;\n"
            "void main() { gl_FragColor = texture2D(uTex, vTex) * uColor; }\n",
            "2-D");
        // BuildProgram binds aPos to 0, aTex to 4.
        p2dScreen_ = glGetUniformLocation(program2d_, "uScreen");
        p2dColor_ = glGetUniformLocation(program2d_, "uColor");
        p2dTex_ = glGetUniformLocation(program2d_, "uTex");

        const uint8_t white[4] = {255, 255, 255, 255};
        glGenTextures(1, &whiteTexture_);
        glBindTexture(GL_TEXTURE_2D, whiteTexture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);

        InitStates();
        WarmUp();
        if (glGetError() != GL_NO_ERROR) {
            // Setup errors are not fatal by themselves; the next draws would show them.
        }
    } catch (...) {
        life_.reset();
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
        throw;
    }
}

GlDevice::~GlDevice() {
    if (!context_) return;
    WriteCombinations();
    SDL_GL_MakeCurrent(window_, context_);
    for (auto& [key, p] : programs_) glDeleteProgram(p.id);
    if (program2d_) glDeleteProgram(program2d_);
    if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
    GLuint fbos[2] = {fbo_, resolveFbo_};
    glDeleteFramebuffers(2, fbos);
    GLuint rbs[3] = {colorRb_, depthRb_, resolveRb_};
    glDeleteRenderbuffers(3, rbs);
    life_.reset();
    SDL_GL_DeleteContext(context_);
}

// Whether the frame can be drawn into the window's own back buffer, saving a full
// copy at every Present: only on a software rasteriser (which presents by copying
// the back buffer out, never by flipping), without multisampling, at the back
// buffer's size, with the same 8-bit colour and 24/8 depth and stencil as our own
// targets, and only if the back buffer is seen to survive a swap, since the
// presented frame is read back after Present.
bool GlDevice::CanDrawToWindow() {
    if (PlainPath("window") || !haveClipControl_) return false;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer || (!std::strstr(renderer, "llvmpipe") && !std::strstr(renderer, "softpipe"))) return false;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    if (dw != width_ || dh != height_) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint r = 0, g = 0, b = 0, depth = 0, stencil = 0, sampleBuffers = 0;
    GLboolean doubleBuffer = GL_FALSE;
    glGetIntegerv(GL_RED_BITS, &r);
    glGetIntegerv(GL_GREEN_BITS, &g);
    glGetIntegerv(GL_BLUE_BITS, &b);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffer);
    if (r != 8 || g != 8 || b != 8 || depth != 24 || stencil != 8 || sampleBuffers != 0 || !doubleBuffer) {
        while (glGetError() != GL_NO_ERROR) {}
        return false;
    }
    // Two swaps of two near-black frames: each must still be in the back buffer,
    // corner to corner (a smaller buffer leaves the far corner unread). A first
    // swap lets the buffers take the window's new size.
    glViewport(0, 0, width_, height_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window_);
    bool kept = true;
    for (uint8_t probe : {uint8_t(1), uint8_t(2)}) {
        glClearColor(probe / 255.0f, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window_);
        glFinish();
        uint8_t px[2][4] = {{0xEE, 0xEE, 0xEE, 0xEE}, {0xEE, 0xEE, 0xEE, 0xEE}};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px[0]);
        glReadPixels(width_ - 1, height_ - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px[1]);
        for (const auto& p : px) kept = kept && p[0] == probe && p[1] == 0 && p[2] == 0;
    }
    const bool ok = kept && glGetError() == GL_NO_ERROR;
    while (glGetError() != GL_NO_ERROR) {}
    return ok;
}

void GlDevice::CreateTargets(uint32_t wantSamples) {
    // The picture is drawn into our own framebuffer unless the window's can take it:
    // the window's visual is then irrelevant (no alpha channel is ever read back,
    // depth and stencil are always 24/8), multisampling needs no special visual,
    // and full screen is a scaled copy.
    direct_ = !wantSamples && !fbo_ && CanDrawToWindow();
    stencilKnown_ = -1;
    stencilSaving_ = !PlainPath("stencil");
    topDown_ = !direct_ && haveClipControl_;
    if (haveClipControl_) {
        glClipControl(topDown_ ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        // Sprite coordinates follow the rows as stored, not the clip origin.
        glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, topDown_ ? GL_LOWER_LEFT : GL_UPPER_LEFT);
    }
    if (direct_) {
        samples_ = 0;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ClearNewTarget();
        return;
    }
    auto build = [&](int samples) -> bool {
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &colorRb_);
        glGenRenderbuffers(1, &depthRb_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glBindRenderbuffer(GL_RENDERBUFFER, colorRb_);
        if (samples) glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width_, height_);
        else glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
        if (samples)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width_, height_);
        else glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
        bool ok =
            glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
        if (!ok) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &fbo_);
            GLuint rbs[2] = {colorRb_, depthRb_};
            glDeleteRenderbuffers(2, rbs);
            fbo_ = colorRb_ = depthRb_ = 0;
        }
        return ok;
    };
    while (glGetError() != GL_NO_ERROR) {}
    samples_ = 0;
    if (wantSamples) {
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        if (maxSamples >= 2 && build(static_cast<int>(wantSamples))) samples_ = static_cast<int>(wantSamples);
    }
    if (!samples_ && !build(0))
        throw DeviceError("cannot create a " + std::to_string(width_) + "x" + std::to_string(height_) +
                          " frame buffer with 24-bit depth and stencil");
    if (samples_) {
        glGenFramebuffers(1, &resolveFbo_);
        glGenRenderbuffers(1, &resolveRb_);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveRb_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveRb_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw DeviceError("cannot create the multisample resolve buffer");
        glEnable(GL_MULTISAMPLE);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    ClearNewTarget();
}

void GlDevice::ClearNewTarget() {
    glViewport(0, 0, width_, height_);
    // Destination alpha must read as 1 (the game's back buffer has no alpha): it is
    // cleared to 1 and never written.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    stencilKnown_ = 0;
}

// ---------------------------------------------------------------------------
// Frame operations

namespace {
// GL clips clears and blits to the scissor box; the device's never are.
struct UnclippedWhile {
    explicit UnclippedWhile(bool scissor) : on(scissor) {
        if (on) glDisable(GL_SCISSOR_TEST);
    }
    ~UnclippedWhile() {
        if (on) glEnable(GL_SCISSOR_TEST);
    }
    bool on;
};
}   // namespace

void GlDevice::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) {
    GLbitfield mask = 0;
    // A clear ignores the write masks of the render states.
    if (flags & ClearFlag::Target) {
        ColorValue c = UnpackColor(color);
        glClearColor(c.r, c.g, c.b, 1.0f);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & ClearFlag::ZBuffer) {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        if (!fixed_.depthWrite) glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & ClearFlag::Stencil) {
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
        glStencilMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
        stencilKnown_ = static_cast<int>(stencil & 0xFF);   // the whole buffer: no scissor
    }
    if (!mask) return;
    UnclippedWhile whole(fixed_.scissor);
    glClear(mask);
    if (flags & ClearFlag::Target) glColorMask(fixed_.colorWrite, fixed_.colorWrite, fixed_.colorWrite, GL_FALSE);
    if ((flags & ClearFlag::ZBuffer) && !fixed_.depthWrite) glDepthMask(GL_FALSE);
    if (flags & ClearFlag::Stencil) glStencilMask(fixed_.stencilWriteMask);
    resolved_ = false;
}

void GlDevice::Present() {
    ++frame_;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    if (dw <= 0 || dh <= 0) {
        dw = width_;
        dh = height_;
    }
    if (direct_) {
        if (dw == width_ && dh == height_) {
            SDL_GL_SwapWindow(window_);
            return;
        }
        LeaveWindowTarget();
    }
    GLuint source = fbo_;
    if (samples_) {
        ResolveForRead();
        source = resolveFbo_;
    }
    UnclippedWhile whole(fixed_.scissor);
    // Keep the aspect of the back buffer; bars fill the rest of the display.
    int w = dw, h = dh;
    if (static_cast<int64_t>(dw) * height_ > static_cast<int64_t>(dh) * width_)
        w = static_cast<int>(static_cast<int64_t>(dh) * width_ / height_);
    else h = static_cast<int>(static_cast<int64_t>(dw) * height_ / width_);
    const int x = (dw - w) / 2, y = (dh - h) / 2;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (w != dw || h != dh) {
        glClearColor(0, 0, 0, 1);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT);
        glColorMask(fixed_.colorWrite, fixed_.colorWrite, fixed_.colorWrite, GL_FALSE);
    }
    const bool scaled = w != width_ || h != height_;
    // The blit must not be clipped by a scissor, and it ignores the other states; a
    // frame drawn top row first is turned the right way up on the way.
    glBlitFramebuffer(0, 0, width_, height_, x, topDown_ ? y + h : y, x + w, topDown_ ? y : y + h,
                      GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
    SDL_GL_SwapWindow(window_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

// The window no longer has the back buffer's size: from this frame on the picture
// is drawn into our own target and scaled at Present, as when it started so.
void GlDevice::LeaveWindowTarget() {
    direct_ = false;
    CreateTargets(0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glBlitFramebuffer(0, 0, width_, height_, 0, topDown_ ? height_ : 0, width_, topDown_ ? 0 : height_,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glColorMask(fixed_.colorWrite, fixed_.colorWrite, fixed_.colorWrite, GL_FALSE);
    glDepthMask(fixed_.depthWrite ? GL_TRUE : GL_FALSE);
}

void GlDevice::ResolveForRead() {
    if (!samples_ || resolved_) return;
    UnclippedWhile whole(fixed_.scissor);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    resolved_ = true;
}

Image GlDevice::ReadFrame() {
    ResolveForRead();
    glFinish();
    Image img;
    img.width = width_;
    img.height = height_;
    img.rgba.resize(static_cast<size_t>(width_) * height_ * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, samples_ ? resolveFbo_ : fbo_);
    std::vector<uint8_t> rows(img.rgba.size());
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    const size_t stride = static_cast<size_t>(width_) * 4;
    for (int r = 0; r < height_; ++r)
        std::memcpy(&img.rgba[static_cast<size_t>(r) * stride],
                    &rows[static_cast<size_t>(topDown_ ? r : height_ - 1 - r) * stride], stride);
    return img;
}
