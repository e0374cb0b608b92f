// Stencil shadow volumes of the enemies.
#pragma once

struct Game;

void InitShadows(Game& g);
void DrawShadows(Game& g);
void DarkenShadows(Game& g);
