// Bullets in flight and the tracer.
#include "game/combat/combat.h"
#include "game/frame/game.h"

void UpdateBullets(Game&) {}
void MoveTracer(Game&) {}
