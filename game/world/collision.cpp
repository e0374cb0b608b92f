// Wall, floor and torch rays.
#include "game/frame/game.h"
#include "game/world/world.h"

void MoveAgainstWalls(Game&) {}
void FollowFloor(Game&) {}
void AimAtTorch(Game&) {}
