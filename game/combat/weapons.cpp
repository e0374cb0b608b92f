// The held weapon: loading, selection, posing, and the per-frame weapon routine.
#include "game/combat/combat.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "game/world/world.h"

void CaricaArmi(Game&) {}

void SelectWeaponModels(Game&) {}

void SelectWeapon(Game& g, uint8_t kind) {
    struct Row { int16_t fireDelay; uint8_t damage30, damage15, damage0; const char* name; };
    static const Row rows[] = {{50, 51, 35, 25, "FUCILE"}, {0, 24, 18, 12, "THOMPSON"}};
    if (kind < 1 || kind > 2) return;
    const Row& r = rows[kind - 1];
    Weapons& w = g.weapons;
    w.primaryWeapon = kind;
    w.fireDelay = r.fireDelay;
    // Any other difficulty keeps the damage it had.
    if (w.difficulty == 30) w.bulletDamage = r.damage30;
    else if (w.difficulty == 15) w.bulletDamage = r.damage15;
    else if (w.difficulty == 0) w.bulletDamage = r.damage0;
    SelectWeaponModels(g);
    g.fireCycle.muzzleEffectActive = false;
    w.weaponName = r.name;
}

// Until the weapon itself is posed here, the weapon stage is just the mouse look,
// which rebuilds the view.
void UpdateWeapon(Game& g) { HandleMouseLook(g); }
