// Camera, projection, fog, lights, and the screen overlays.
#pragma once
#include <cstdint>
#include "platform/gfx/types.h"

struct Game;

// 3.14/180, not pi/180: every degree-to-radian conversion of the game uses it.
constexpr double kDegToRad = 0.017444444444444446;

void UpdateViewMatrix(Game& g);
Matrix ProjectionMatrix(int16_t viewDistance);
void SetupFog(Game& g, int32_t mode, uint32_t colour, float start, float end, float density);
void SetupPointLight(Game& g, uint8_t index, float red, float green, float blue, float x, float y, float z,
                     float range);
void ApplyLights(Game& g);
void EnableLight(Game& g, uint8_t index);
void DisableLight(Game& g, uint8_t index);
// The device keeps lights and the ambient colour from frame to frame; these give them
// to it and remember what it was given (g.engine.deviceLights), so a save can carry it.
void SetDeviceLight(Game& g, uint8_t index, const Light& light);
void SetAmbientColour(Game& g, uint32_t colour);

void DrawHud(Game& g);
void DrawCrosshair(Game& g);
void DrawMuzzleOverlay(Game& g);
void DrawDamageFlash(Game& g);
void DrawPendingDamageFlash(Game& g);   // inside the scene, after the HUD
// The full-screen pictures were sized to cover 1024 x 768 at a given scale; this is
// that scale stretched to the back buffer's size, the same at 1024 x 768.
Vector2 CoverBackBuffer(const Game& g, Vector2 scaleAt1024);
