// Alert level, wandering, chasing, strikes.
#include "game/enemies/enemies.h"
#include "game/frame/game.h"

void UpdateAlertLevel(Game&) {}
void EnemyAttacks(Game&) {}
void UpdateEnemies(Game&) {}
