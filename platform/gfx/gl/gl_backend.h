// Makes OpenGL devices for the SDL run window.
#pragma once
#include <memory>
#include "platform/gfx/device.h"
#include "platform/sys/system.h"

// Environment: TARNIX_WINDOWED=1 keeps a window where full screen was asked for.
class GlBackend : public GraphicsBackend {
public:
    // The system's WindowHandle() must be an SDL_Window* made with SDL_WINDOW_OPENGL.
    explicit GlBackend(System& system) : system_(system) {}
    // Throws DeviceError when no context or frame buffer can be made.
    std::unique_ptr<Device> CreateDevice(const PresentParameters& params, uint32_t behaviourFlags) override;

private:
    System& system_;
};
