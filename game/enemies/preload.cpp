// Enemy meshes and their keyframe files.
#include "game/enemies/enemies.h"
#include "game/frame/game.h"

void PrecaricaNemico(Game&) {}
