// Keyboard and mouse from SDL2: keys by physical position (scancodes mapped to
// DIK codes, so bindings do not depend on the keyboard layout), relative mouse; and
// a game controller through SDL's controller database (any pad it knows, in its
// standard layout), plugged and unplugged while the game runs.
#pragma once
#include "platform/input/input.h"

union SDL_Event;

class SdlInput : public Input {
public:
    SdlInput() = default;
    ~SdlInput() override;
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;
    bool CreateKeyboard() override;
    bool CreateMouse() override;
    void ReadKeyboard(KeyState& state) override;
    void ReadMouse(MouseState& state) override;
    // The pad in use: the first one plugged in, until it is unplugged (then the next
    // one still plugged in, if any). At rest without one, or while the window is away.
    void ReadPad(PadState& state) override;
    // Starts SDL's game controllers; from then on the window's events plug pads in
    // and out (pads already plugged in arrive as such events too). False, with the
    // game playing on without a pad, where SDL cannot start them.
    bool StartPads();
    bool HasPad() const { return pad_ != nullptr; }
    // Wheel motion arrives as events; the window's event observer hands it here.
    void AddWheel(int32_t amount) { wheel_ += amount; }
    // The window's events that concern input: the wheel, presses, pads, and focus. Losing focus
    // (Alt-Tab) gives the pointer back to the desktop; regaining it takes it again.
    void HandleEvent(const SDL_Event& event);
    bool Focused() const { return focused_; }
    // The pump that ends a frame begins: presses seen before it have now counted
    // for a whole frame. The window's pump observer calls this.
    void StartPump();

private:
    void OpenPad(int deviceIndex);
    void ClosePad();
    bool keyboard_ = false, mouse_ = false, pads_ = false;
    void* pad_ = nullptr;   // SDL_GameController*
    int32_t padId_ = -1;    // its joystick instance id, which its events carry
    bool focused_ = true;
    int32_t wheel_ = 0;
    // Presses seen by the last pump. A key or button pressed and let go between two
    // frames (a touchpad tap, xdotool click) is gone from SDL's state by the time
    // the game reads it; it still counts as down for the frame after the press.
    KeyState tappedKeys_{};
    std::array<uint8_t, 4> tappedButtons_{};
    PadState tappedPad_;   // buttons pressed, and the triggers' furthest pull
};

// DIK code of an SDL scancode, 0 for keys the game has no code for.
uint8_t DikFromScancode(int scancode);
// DIK code of a key code from X11 or Wayland (XKB key codes, the evdev code plus 8),
// through the same SDL scancode table; 0 for keys the game has no code for.
uint8_t DikFromXkbKeycode(uint32_t keycode);
