// The HUD line, the crosshair, the muzzle overlay and the damage flash.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "game/combat/combat_state.h"
#include "platform/gfx/maths.h"

namespace {

void AppendNumber(std::string& out, long v) {
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%ld", v);
    out.append(digits, static_cast<size_t>(n > 0 ? n : 0));
}

// The line was laid out for a small bitmap face whose blank is about a quarter of an
// em and whose figures are half an em; our sans face's blank is wider, and 128 or 173
// of them pushed the last figure off the right edge. Each figure is therefore drawn
// at the place its blanks and the figures before it give in that face.
void DrawLaidOut(Game& g, const std::string& text) {
    Engine& e = g.engine;
    const double em = e.hudFontSize * 96.0 / 72.0;
    const double blank = 0.26 * em, figure = 0.5 * em;
    double x = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            x += blank;
            ++i;
            continue;
        }
        const size_t end = std::min(text.find(' ', i), text.size());
        Rect at = e.hudTextRect;
        at.left = e.hudTextRect.left + static_cast<int32_t>(std::lround(x));
        e.hudFigure.assign(text, i, end - i);
        g.device().DrawText(*e.hudFont, e.hudFigure, at, kTextNoClip, PackColor(1, 1, 1, 1));
        x += figure * static_cast<double>(end - i);
        i = end;
    }
}

}   // namespace

void DrawHud(Game& g) {
    const Weapons& w = g.weapons;
    const int16_t secondary = w.secondaryWeapon < w.secondaryAmmo.size() ? w.secondaryAmmo[w.secondaryWeapon] : 0;
    const int16_t primary = w.primaryWeapon < w.primaryAmmo.size() ? w.primaryAmmo[w.primaryWeapon] : 0;
    // Built in place every frame: the buffer keeps its capacity, so no allocation.
    std::string& text = g.engine.hudText;
    text.clear();
    // 1024 x 768 showed the alert level alone, a figure near 100 that a player took for
    // health or rounds; it gets the line of the other sizes, its blanks in proportion
    // between theirs (the figures land at 12, 48 and 89 % of the width).
    struct Line {
        int16_t heightOffset;
        int blanks[3];
    };
    static const Line lines[] = {{-168, {13, 53, 62}}, {0, {18, 61, 70}}, {256, {23, 70, 80}}};
    const Line* line = nullptr;
    for (const Line& l : lines)
        if (l.heightOffset == g.settings.heightOffset) line = &l;
    if (line) {
        const long figures[3] = {secondary, g.player.playerHealth, primary};
        for (int i = 0; i < 3; ++i) {
            text.append(static_cast<size_t>(line->blanks[i]), ' ');
            AppendNumber(text, figures[i]);
        }
    }
    if (!g.engine.hudFont) return;
    if (line) DrawLaidOut(g, text);   // 640 x 480 and unknown sizes show no line
    // The alert level stays at hand for developers, at the line's start, clear of its
    // first figure.
    if (g.options.debugKeys) {
        std::string& alert = g.engine.hudFigure;
        alert.clear();
        AppendNumber(alert, g.enemies.alertLevel);
        g.device().DrawText(*g.engine.hudFont, alert, g.engine.hudTextRect, kTextNoClip, PackColor(1, 1, 1, 1));
    }
}

void DrawCrosshair(Game& g) {
    if (!g.engine.crosshairFont) return;
    g.device().DrawText(*g.engine.crosshairFont, ".", g.engine.crosshairRect, kTextNoClip, PackColor(1, 0, 0, 1));
}

namespace {

struct OverlayPlace {
    int16_t heightOffset;
    Vector2 pos, scale;
};

// Leaves the sprite parameters as they are at a screen size the table does not know.
void Place(Engine& e, int16_t heightOffset, const OverlayPlace* places, size_t count, bool setY) {
    for (size_t i = 0; i < count; ++i) {
        if (places[i].heightOffset != heightOffset) continue;
        e.spritePos.x = places[i].pos.x;
        if (setY) e.spritePos.y = places[i].pos.y;
        e.spriteScale = places[i].scale;
    }
}

void DrawOverlay(Game& g, const TexturePtr& texture) {
    Engine& e = g.engine;
    if (!texture || !e.sprite) return;
    e.sprite->Draw(texture.get(), e.spriteScale, e.spriteCentre, 0.0f, e.spritePos, PackColor(1, 1, 1, 1));
}

// Shotgun smoke: C for seven frames, a two-frame gap, B for six, A for four, rising
// all the while, and C once more in the frame that ends it. Without `show` the
// sequence runs unseen, for the light it puts out.
void DrawSmoke(Game& g, bool show) {
    Engine& e = g.engine;
    Fires& f = g.fires;
    static const OverlayPlace places[] = {{0, {360, 0}, {8, 8}},
                                          {-168, {320, 0}, {6.25f, 6.25f}},
                                          {-288, {230, 0}, {5, 5}},
                                          {256, {500, 0}, {10, 10}}};
    e.spriteCentre = {0, 0};
    if (f.smokeFrame > 4) DisableLight(g, 7);
    Place(e, g.settings.heightOffset, places, 4, false);
    // Bullet time slows the rise to a third.
    const double rise = g.bulletTime.bulletTimeActive ? 4.0 : 12.0;
    e.spritePos.y = static_cast<float>(g.settings.heightOffset / 2.0 + 200.0 - rise * f.smokeFrame);
    f.smokeFrame = static_cast<uint8_t>(f.smokeFrame + 1);
    if (f.smokeFrame > 19) {
        f.smokeFrame = 0;
        g.fireCycle.muzzleEffectActive = false;
    }
    if (!show) return;
    if (f.smokeFrame < 8) DrawOverlay(g, f.smokeTextureC);
    else if (f.smokeFrame >= 10 && f.smokeFrame <= 15) DrawOverlay(g, f.smokeTextureB);
    else if (f.smokeFrame >= 16) DrawOverlay(g, f.smokeTextureA);
}

// Thompson flash: the two pictures alternate for eleven frames.
void DrawFlash(Game& g, bool show) {
    Engine& e = g.engine;
    Fires& f = g.fires;
    static const OverlayPlace places[] = {{0, {500, 360}, {3.5f, 3.5f}},
                                          {-168, {390, 270}, {2.75f, 2.75f}},
                                          {-288, {310, 230}, {2.2f, 2.2f}},
                                          {256, {630, 470}, {4.4f, 4.4f}}};
    f.flashFrame = static_cast<uint8_t>(f.flashFrame + 1);
    if (f.flashFrame > 4) DisableLight(g, 7);
    if (f.flashFrame > 10) {
        f.flashFrame = 0;
        g.fireCycle.muzzleEffectActive = false;
    }
    e.spriteCentre = {0, 0};
    Place(e, g.settings.heightOffset, places, 4, true);
    if (show) DrawOverlay(g, f.flashFrame % 2 == 0 ? f.flashTextureA : f.flashTextureB);
}

}   // namespace

void DrawMuzzleOverlay(Game& g) {
    const Weapons& w = g.weapons;
    const uint8_t k = w.primaryWeapon;
    if (k >= w.primaryAmmo.size() || !g.fireCycle.muzzleEffectActive) return;
    // The shot that took the last round lit light 7 too; only this sequence puts it
    // out, so with the weapon empty it still runs, drawing nothing.
    const bool show = w.primaryAmmo[k] > 0;
    if (k == 1) DrawSmoke(g, show);
    else if (k == 2) DrawFlash(g, show);
}
Vector2 CoverBackBuffer(const Game& g, Vector2 scaleAt1024) {
    const PresentParameters& pp = g.engine.presentParams;
    if (pp.backBufferWidth == 0 || pp.backBufferHeight == 0) return scaleAt1024;
    return {static_cast<float>(scaleAt1024.x * (pp.backBufferWidth / 1024.0)),
            static_cast<float>(scaleAt1024.y * (pp.backBufferHeight / 768.0))};
}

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
