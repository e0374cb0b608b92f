// The run window, message pump, cursor and message boxes on SDL2.
#pragma once
#include <functional>
#include <string>
#include "platform/sys/system.h"

union SDL_Event;
struct SDL_Window;

// Whether a window can be opened on a real display (X11 or Wayland) now: asks SDL,
// which fails where Qt would end the program instead.
bool SdlDisplayReachable();

// Keeps the OpenGL drivers loaded so far until the process ends, in builds with
// LeakSanitizer only (see the definition); called where a driver may have loaded.
void KeepGlDriversLoaded();

class SdlSystem : public System {
public:
    // Starts SDL's video subsystem. Throws SystemError ("no display: ...") when
    // there is no display to open.
    SdlSystem();
    ~SdlSystem() override;
    SdlSystem(const SdlSystem&) = delete;
    SdlSystem& operator=(const SdlSystem&) = delete;

    void CreateRunWindow(const std::string& caption, int width, int height) override;
    void ShowWindow() override;
    void* WindowHandle() override;
    bool PumpMessages() override;
    bool WaitMessages(int timeoutMs) override;
    bool HasFocus() override { return focused_; }
    void ShowCursor(bool show) override;
    void MessageBox(const std::string& title, const std::string& text) override;
    void StartProgram(const std::string& path, bool minimised) override;

    // Sees every event the pump takes off the queue (keyboard, mouse, focus...),
    // for the SDL input backend. Pass an empty function to remove it.
    void SetEventObserver(std::function<void(const SDL_Event&)> observer);
    // Called as each pump begins, before its first event: the end of one frame's
    // input and the start of the next one's.
    void SetPumpObserver(std::function<void()> observer);

    // Shows a message when SDL cannot (the game sets a Qt box here).
    void SetMessageBoxFallback(std::function<void(const std::string&, const std::string&)> box);

    SDL_Window* Window() const { return window_; }
    bool QuitRequested() const { return quit_; }

private:
    void Handle(const SDL_Event& event);
    SDL_Window* window_ = nullptr;
    bool quit_ = false;
    bool focused_ = true;   // until the window says otherwise
    std::function<void(const SDL_Event&)> observer_;
    std::function<void()> pumpObserver_;
    std::function<void(const std::string&, const std::string&)> fallbackBox_;
};
