/*
 * Builds a GlDevice on the system's run window, throwing when there is none, and calls
 * KeepGlDriversLoaded only after the device's construction has succeeded.
 */
#include "platform/gfx/gl/gl_backend.h"
#include "platform/gfx/gl/gl_device.h"
#include "platform/sys/sdl/sdl_system.h"

std::unique_ptr<Device> GlBackend::CreateDevice(const PresentParameters& params, uint32_t behaviourFlags) {
    auto* window = static_cast<SDL_Window*>(system_.WindowHandle());
    if (!window) throw DeviceError("cannot create the graphics device: there is no run window");
    auto device = std::make_unique<GlDevice>(window, params, behaviourFlags);
    KeepGlDriversLoaded();
    return device;
}
