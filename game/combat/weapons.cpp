// The held weapon: loading, selection, posing, and the per-frame weapon routine.
#include "game/combat/combat.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "game/world/world.h"

void CaricaArmi(Game&) {}

void UpdateWeapon(Game& g) {
    HandleMouseLook(g);
    UpdateViewMatrix(g);
}
