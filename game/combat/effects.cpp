// Torch fires as point sprites, their textures, and the light jitter.
#include "game/combat/combat.h"
#include "game/frame/game.h"

void Bitmap(Game&) {}
void CreateFire(Game&, float, float, float) {}
void DrawFires(Game&) {}
void FlickerLights(Game&, uint8_t, uint8_t) {}
