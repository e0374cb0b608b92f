// The game waits while its window is away (Alt-Tab, another window clicked, the
// screen locked): no frame runs, every sound and the music hold where they are, the
// clock leaves the time out, the pointer is the desktop's, and the last picture
// stays with a word on it. Coming back, the next frame follows the last one as if
// no time had passed: nothing is caught up.
#include <cmath>
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "platform/gfx/maths.h"

namespace {

// How often the picture is shown again while away, for a window that was covered.
constexpr int kAwayWaitMs = 100;

// "Pausa" in the HUD's face over the middle of the last frame, which is still in the
// back buffer: nothing is cleared, so the picture stays as it was.
void DrawAwayWord(Game& g) {
    const Engine& e = g.engine;
    Device& d = g.device();
    if (!e.hudFont) return;
    const double em = e.hudFontSize * 96.0 / 72.0;
    Rect at;
    // The word is about three ems wide in the sans face; it sits above the crosshair.
    at.left = static_cast<int32_t>(std::lround(d.Width() / 2.0 - 1.5 * em));
    at.top = static_cast<int32_t>(std::lround(d.Height() / 2.0 - 3.0 * em));
    d.BeginScene();
    d.DrawText(*e.hudFont, "Pausa", at, kTextNoClip, PackColor(1, 1, 1, 1));
    d.EndScene();
}

void HoldEverything(Game& g, bool hold) {
    Platform& p = g.platform;
    if (hold) p.clock->Pause();
    if (p.sound) p.sound->SetPaused(hold);
    if (p.music) p.music->SetPaused(hold);
    p.system->ShowCursor(hold);
    if (!hold) p.clock->Resume();
}

}   // namespace

void WaitWhileAway(Game& g) {
    System& system = *g.platform.system;
    if (!g.options.waitWhileAway || system.HasFocus()) return;
    HoldEverything(g, true);
    DrawAwayWord(g);
    g.device().Present();
    bool open = true;
    while (open && !system.HasFocus()) {
        open = system.WaitMessages(kAwayWaitMs);
        if (open && !system.HasFocus()) g.device().Present();
    }
    HoldEverything(g, false);
    // Closing the window while away ends the game as it would in play.
    if (!open) Shutdown(g, true);
}
