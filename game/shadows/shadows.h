// Stencil shadow volumes of the enemies.
#pragma once

struct Game;

void InitShadows(Game& g);          // the darkening quad and each kind's index table, once
void DrawShadows(Game& g);          // every live instance's volume, counted into the stencil
void RenderShadowVolume(Game& g);   // the current volume: front faces count up, back faces down
void DarkenShadows(Game& g);        // blends black over every pixel left non-zero
