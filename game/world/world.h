// The level and objects, collision rays, player control and the triggers.
#pragma once

struct Game;

void CaricaLivelloDemo(Game& g);
void CaricaOggetti(Game& g);

void MoveAgainstWalls(Game& g);
void FollowFloor(Game& g);
void AimAtTorch(Game& g);

void HandleKeyboard(Game& g);
void UpdateJumpAndFall(Game& g);
void HandleMouseLook(Game& g);

void UpdateTriggers(Game& g);
