// Weapons, firing and bullets, the fire effects and bullet time.
#pragma once
#include <cstdint>

struct Game;

void CaricaArmi(Game& g);
void UpdateWeapon(Game& g);
// Keys 2 and 3: puts weapon kind 1 (shotgun) or 2 (Thompson) in hand.
void SelectWeapon(Game& g, uint8_t kind);
void SelectWeaponModels(Game& g);
// Turns and places the player's body, then poses the weapon in hand at the eye with
// the given pitch in degrees (looking up is negative). Errors are shrugged off.
void PoseHeldWeapon(Game& g, float pitch);
void UpdateBullets(Game& g);
void SpawnBullet(Game& g);
void ClearBullet(Game& g, int slot);
// One bullet hit on instance `instance` of enemy kind `kind`, from bullet slot `slot`.
void ApplyBulletHit(Game& g, uint8_t instance, uint8_t kind, int slot);
void LaunchTracer(Game& g);
void MoveTracer(Game& g);

void Bitmap(Game& g);
void CreateFire(Game& g, float x, float y, float z);
void DrawFires(Game& g);
void FlickerLights(Game& g, uint8_t channel, uint8_t light);

// Bullet time. The wheel button (bulletTimeButton) starts it while it is dormant, and
// the dive with it: the way of the movement key held, forward with none.
constexpr uint8_t kBulletTimeSlowdown = 33;   // bullets at a quarter speed, the recoil a twelfth
constexpr float kStandUpStep = 6.0f;          // the eye's rise per frame after a dive, a jump's pace
void StartBulletTime(Game& g);
// After a dive the eye, left skimming the floor, rises back to standing height.
void StandUpAfterDive(Game& g);
// True in a frame whose keyboard handling the dive step replaces.
bool IsDiving(const Game& g);
void DiveStep(Game& g);
void DrawBulletTimeOverlay(Game& g);
