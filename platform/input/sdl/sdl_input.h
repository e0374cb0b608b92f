// Keyboard and mouse from SDL2: keys by physical position (scancodes mapped to
// DIK codes, so bindings do not depend on the keyboard layout), relative mouse.
#pragma once
#include "platform/input/input.h"

class SdlInput : public Input {
public:
    bool CreateKeyboard() override;
    bool CreateMouse() override;
    void ReadKeyboard(KeyState& state) override;
    void ReadMouse(MouseState& state) override;
    // Wheel motion arrives as events; the window's event observer hands it here.
    void AddWheel(int32_t amount) { wheel_ += amount; }
private:
    bool keyboard_ = false, mouse_ = false;
    int32_t wheel_ = 0;
};

// DIK code of an SDL scancode, 0 for keys the game has no code for.
uint8_t DikFromScancode(int scancode);
