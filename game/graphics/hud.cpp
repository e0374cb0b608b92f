// The HUD line, the crosshair, the muzzle overlay and the damage flash.
#include "game/frame/game.h"
#include "game/graphics/graphics.h"

void DrawHud(Game&) {}
void DrawCrosshair(Game&) {}
void DrawMuzzleOverlay(Game&) {}
void DrawDamageFlash(Game&) {}
