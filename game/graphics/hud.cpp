// The HUD line, the crosshair, the muzzle overlay and the damage flash.
#include <string>
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "platform/gfx/maths.h"

static std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

void DrawHud(Game& g) {
    const Weapons& w = g.weapons;
    const int16_t secondary = w.secondaryWeapon < w.secondaryAmmo.size() ? w.secondaryAmmo[w.secondaryWeapon] : 0;
    const int16_t primary = w.primaryWeapon < w.primaryAmmo.size() ? w.primaryAmmo[w.primaryWeapon] : 0;
    const std::string health = std::to_string(g.player.playerHealth);
    std::string text;
    switch (g.settings.heightOffset) {
        case 0: text = std::to_string(g.enemies.alertLevel); break;
        case -168:
            text = Blanks(13) + std::to_string(secondary) + Blanks(53) + health + Blanks(62) + std::to_string(primary);
            break;
        case 256:
            text = Blanks(23) + std::to_string(secondary) + Blanks(70) + health + Blanks(80) + std::to_string(primary);
            break;
        default: return;   // 640 x 480 and unknown sizes show no HUD line
    }
    if (!g.engine.hudFont) return;
    g.device().DrawText(*g.engine.hudFont, text, g.engine.hudTextRect, kTextNoClip, PackColor(1, 1, 1, 1));
}

void DrawCrosshair(Game& g) {
    if (!g.engine.crosshairFont) return;
    g.device().DrawText(*g.engine.crosshairFont, ".", g.engine.crosshairRect, kTextNoClip, PackColor(1, 0, 0, 1));
}

void DrawMuzzleOverlay(Game&) {}
// A hard landing happens before the frame's scene is cleared and drawn, so a
// picture drawn at once would be wiped; it joins the scene of the same frame.
void DrawDamageFlash(Game& g) { g.engine.damageFlashPending = true; }

void DrawPendingDamageFlash(Game& g) {
    if (!g.engine.damageFlashPending) return;
    g.engine.damageFlashPending = false;
    if (!g.engine.damageFlashTexture || !g.engine.sprite) return;
    g.engine.sprite->Draw(g.engine.damageFlashTexture.get(), g.engine.damageFlashScale, g.engine.damageFlashCentre,
                          0.0f, g.engine.damageFlashPos, PackColor(1, 1, 1, 1));
}
