// The level's trigger zones and the enemy wave they start.
#include "game/frame/game.h"
#include "game/world/world.h"

void UpdateTriggers(Game&) {}
