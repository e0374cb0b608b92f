// The level and objects, collision rays, player control and the triggers.
#pragma once

struct Game;

void CaricaLivelloDemo(Game& g);
void CaricaOggetti(Game& g);

void MoveAgainstWalls(Game& g);
void FollowFloor(Game& g);
void AimAtTorch(Game& g);
// strafeDirX/Z = cos and sin of yaw + 90 degrees (the player's left).
void UpdateStrafeDirection(Game& g);

void HandleKeyboard(Game& g);
void UpdateJumpAndFall(Game& g);
// The whole mouse look: MouseLookTurn, then MouseLookBob (which rebuilds the view).
// The weapon routine runs its own step between the two halves.
void HandleMouseLook(Game& g);
void MouseLookTurn(Game& g);   // read mouse and keys, turn, look up/down, idle bob
void MouseLookBob(Game& g);    // walking bob, then the view

void UpdateTriggers(Game& g);
