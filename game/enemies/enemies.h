// Enemy preload, keyframe playback and behaviour.
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <vector>
#include "platform/gfx/types.h"

struct Game;

// The keyframe (AVF) text: eight value lines per record (x, y, z, nx, ny, nz, tu, tv);
// one "0123456" line where a record starts is a frame separator and skipped; a record
// cut short by the end counts with its missing fields 0, and so does a line that is not
// a number. Numbers use "." whatever the user's locale says. Appends at most `keep`
// records to `records` and returns how many the text holds (which may be more).
int32_t ReadAvfRecords(std::istream& in, int32_t keep, std::vector<MeshVertex>& records);
// The number on one value line, or 0 when it is not one.
float ParseAvfNumber(const std::string& line);

// Start-up: both meshes and the keyframe table of every kind. A missing or broken
// file, or one with more records than its kind's table holds, is a FatalError naming it.
void PrecaricaNemico(Game& g);

// Playback: one game frame of instance `index` of `kind`. With `standOff` above 0 a
// step that would bring the instance closer than that to the player (horizontally) is
// not taken: the instance walks on the spot.
void AnimateEnemy(Game& g, uint8_t kind, uint8_t index, int16_t speed, float blendStep, double standOff = 0);
// Drops `position` onto the level floor (y = floor + 200) and returns the floor height;
// an instance that fell more than 600 is removed (kindName, index).
float SnapToFloor(Game& g, Vector3& position, const char* kindName, uint8_t index);

// Behaviour.
void UpdateAlertLevel(Game& g);
void EnemyAttacks(Game& g);
void UpdateEnemies(Game& g);
void WanderEnemies(Game& g);
float AvoidWalls(Game& g, Vector3& position, float& heading);
void StartHitClip(Game& g, uint8_t kind, uint8_t index);
void StartDeath(Game& g, uint8_t kind, uint8_t index);
void RemoveEnemy(Game& g, const std::string& kindName, uint8_t index);
bool AllEnemiesRemoved(const Game& g);
