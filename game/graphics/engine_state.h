// The engine objects made at start-up: the device and its fixed records.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include "platform/gfx/device.h"

struct Engine {
    std::unique_ptr<Device> device;  // a FailedDevice when creation failed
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
    bool musicClockCreated = false;
};
