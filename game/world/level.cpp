// Loading the level, its invisible ray targets and the fixed objects.
#include "game/frame/game.h"
#include "game/world/world.h"

void CaricaLivelloDemo(Game&) {}
void CaricaOggetti(Game&) {}
