#include "platform/sys/sdl/sdl_system.h"
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

bool SdlDisplayReachable() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool real = driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(0) == 0) SDL_Quit();
    return real;
}

SdlSystem::SdlSystem() {
    // SDL minimises a full-screen window that loses focus; Alt-Tab to another
    // program should leave the game on its screen.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw SystemError(std::string("no display: ") + SDL_GetError());
}

SdlSystem::~SdlSystem() {
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last user also releases what SDL keeps beside its subsystems (its bus link).
    if (SDL_WasInit(0) == 0) SDL_Quit();
}

#if defined(__SANITIZE_ADDRESS__)
#define TARNIX_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNIX_LEAK_CHECKED 1
#endif
#endif

// Under LeakSanitizer only. Mesa's driver keeps blocks in its own globals for the
// life of the process; once SDL unloads it at exit they read as leaks from an
// unknown module, which no suppression can name. Kept loaded, they stay the
// driver's, still reachable, and our own leaks are the only ones left to report.
void KeepGlDriversLoaded() {
#ifdef TARNIX_LEAK_CHECKED
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

void SdlSystem::CreateRunWindow(const std::string& caption, int width, int height) {
    if (window_) {
        SDL_SetWindowTitle(window_, caption.c_str());
        SDL_SetWindowSize(window_, width, height);
        return;
    }
    // The device draws into the window's own buffers where they match its own
    // targets (8-bit colour, 24-bit depth, 8-bit stencil), else into a framebuffer
    // object whose picture it copies here, for which colour and double buffering do.
    for (const int bits : {8, 5}) {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, bits);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, bits);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, bits);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, bits == 8 ? 24 : 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, bits == 8 ? 8 : 0);
        window_ = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width > 0 ? width : 1, height > 0 ? height : 1,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_) break;
    }
    if (!window_) throw SystemError(std::string("cannot create the window: ") + SDL_GetError());
    KeepGlDriversLoaded();
    quit_ = false;
}

void SdlSystem::ShowWindow() {
    if (!window_) return;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
}

void* SdlSystem::WindowHandle() { return window_; }

void SdlSystem::Handle(const SDL_Event& event) {
    if (event.type == SDL_QUIT) quit_ = true;
    if (event.type == SDL_WINDOWEVENT && window_ && event.window.windowID == SDL_GetWindowID(window_)) {
        switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE: quit_ = true; break;
            case SDL_WINDOWEVENT_FOCUS_LOST: focused_ = false; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: focused_ = true; break;
            default: break;
        }
    }
    if (observer_) observer_(event);
}

bool SdlSystem::PumpMessages() {
    if (pumpObserver_) pumpObserver_();
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event);
    return !quit_;
}

bool SdlSystem::WaitMessages(int timeoutMs) {
    if (pumpObserver_) pumpObserver_();
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeoutMs)) {
        Handle(event);
        while (SDL_PollEvent(&event)) Handle(event);
    }
    return !quit_;
}

void SdlSystem::ShowCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

void SdlSystem::MessageBox(const std::string& title, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    if (!MessageBoxesWanted()) return;
    // SDL needs zenity or kdialog on some desktops and fails on others; the text is
    // on stderr already, and the fallback gets a second chance to show it.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), window_) == 0) return;
    if (fallbackBox_) fallbackBox_(title, text);
}

void SdlSystem::SetMessageBoxFallback(std::function<void(const std::string&, const std::string&)> box) {
    fallbackBox_ = std::move(box);
}

void SdlSystem::StartProgram(const std::string& path, bool) { SpawnProgram(path); }

void SdlSystem::SetEventObserver(std::function<void(const SDL_Event&)> observer) {
    observer_ = std::move(observer);
}

void SdlSystem::SetPumpObserver(std::function<void()> observer) { pumpObserver_ = std::move(observer); }
