// The engine objects made at start-up: the device and its fixed records.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include "platform/gfx/device.h"

struct Engine {
    std::unique_ptr<Device> device;   // a FailedDevice when creation failed
    std::unique_ptr<Sprite> sprite;
    PresentParameters presentParams;
    uint32_t behaviourFlags = 0;
    Matrix worldMatrix, viewMatrix, projectionMatrix;
    std::array<Light, 6> lights{};
    Light playerLight;
    FontPtr hudFont, crosshairFont;
    Rect hudTextRect, crosshairRect;
    int hudFontSize = 0;
    std::string hudText, hudFigure;   // the HUD line as built, and the figure being drawn
    // Sprite parameters shared by the overlays.
    Vector2 spriteScale, spriteCentre, spritePos;
    Vector2 damageFlashScale, damageFlashCentre, damageFlashPos;
    TexturePtr damageFlashTexture;
    bool damageFlashPending = false;
    // What the device was last given of its lights and ambient colour (SetDeviceLight,
    // EnableLight, SetAmbientColour): it keeps them between frames, light 7 where the
    // last shot put it and, during the death sequence, the torch lights as last applied.
    std::array<Light, 8> deviceLights{};
    uint8_t deviceLightsSet = 0;   // bit i: light i was given
    uint8_t deviceLightsOn = 0;    // bit i: light i is enabled
    uint32_t deviceAmbient = 0;
    bool musicClockCreated = false;
};
