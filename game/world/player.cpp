// Keyboard movement, jumping and falling, mouse look.
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "game/world/world.h"

void HandleKeyboard(Game& g) {
    if (g.platform.input) g.platform.input->ReadKeyboard(g.input.keyState);
    if (g.input.keyState[1]) Shutdown(g, true);   // Escape
}
void UpdateJumpAndFall(Game&) {}
void HandleMouseLook(Game& g) {
    if (g.platform.input) {
        g.platform.input->ReadMouse(g.input.mouseState);
        g.platform.input->ReadKeyboard(g.input.keyState);
    }
}
