// Keyboard and mouse from SDL2: keys by physical position (scancodes mapped to
// DIK codes, so bindings do not depend on the keyboard layout), relative mouse.
#pragma once
#include "platform/input/input.h"

union SDL_Event;

class SdlInput : public Input {
public:
    bool CreateKeyboard() override;
    bool CreateMouse() override;
    void ReadKeyboard(KeyState& state) override;
    void ReadMouse(MouseState& state) override;
    // Wheel motion arrives as events; the window's event observer hands it here.
    void AddWheel(int32_t amount) { wheel_ += amount; }
    // The window's events that concern input: the wheel, and focus. Losing focus
    // (Alt-Tab) gives the pointer back to the desktop; regaining it takes it again.
    void HandleEvent(const SDL_Event& event);
    bool Focused() const { return focused_; }
    // The pump that ends a frame begins: presses seen before it have now counted
    // for a whole frame. The window's pump observer calls this.
    void StartPump();
private:
    bool keyboard_ = false, mouse_ = false;
    bool focused_ = true;
    int32_t wheel_ = 0;
    // Presses seen by the last pump. A key or button pressed and let go between two
    // frames (a touchpad tap, xdotool click) is gone from SDL's state by the time
    // the game reads it; it still counts as down for the frame after the press.
    KeyState tappedKeys_{};
    std::array<uint8_t, 4> tappedButtons_{};
};

// DIK code of an SDL scancode, 0 for keys the game has no code for.
uint8_t DikFromScancode(int scancode);
// DIK code of a key code from X11 or Wayland (XKB key codes, the evdev code plus 8),
// through the same SDL scancode table; 0 for keys the game has no code for.
uint8_t DikFromXkbKeycode(uint32_t keycode);
