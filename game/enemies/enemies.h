// Enemy preload, keyframe playback and behaviour.
#pragma once

struct Game;

void PrecaricaNemico(Game& g);
void UpdateAlertLevel(Game& g);
void EnemyAttacks(Game& g);
void UpdateEnemies(Game& g);
