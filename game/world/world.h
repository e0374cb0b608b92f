// The level and objects, collision rays, player control and the triggers.
#pragma once
#include <cstdint>
#include <string>
#include "platform/input/input.h"

struct Game;

void CaricaLivelloDemo(Game& g);
void CaricaOggetti(Game& g);

void MoveAgainstWalls(Game& g);
void FollowFloor(Game& g);
void AimAtTorch(Game& g);
// strafeDirX/Z = cos and sin of yaw + 90 degrees (the player's left).
void UpdateStrafeDirection(Game& g);

void HandleKeyboard(Game& g);
// The reads of the input (pad.cpp): the device's state, with the game controller's
// added as the keys and mouse it stands for (PadToKeys, PadToMouse).
void ReadKeyboardAndPad(Game& g);
void ReadMouseAndPad(Game& g);
void PadToKeys(Game& g);
// The keys the pad holds, but the weapon switch (which keeps a state of its own).
void AddPadKeys(const Game& g, const PadState& pad, KeyState& keys);
void PadToMouse(Game& g);   // once a frame: the look's leftover counts carry to the next
void UpdateJumpAndFall(Game& g);
// The whole mouse look: MouseLookTurn, then MouseLookBob (which rebuilds the view).
// The weapon routine runs its own step between the two halves.
void HandleMouseLook(Game& g);
void MouseLookTurn(Game& g);   // read mouse and keys, turn, look up/down, idle bob
void MouseLookBob(Game& g);    // walking bob, then the view

void UpdateTriggers(Game& g);
void RunTriggers(Game& g);
// The wave: `count` instances of the named kind at (x, y + 200, z); an unknown name
// makes none.
void SpawnEnemies(Game& g, const std::string& kindName, int32_t x, int16_t y, int32_t z, uint8_t count);
