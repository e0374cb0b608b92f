// The quick save's own state in the Game: the keys' last reading and the message on
// screen. None of it goes into a save.
#pragma once
#include <cstdint>
#include <string>

struct QuickSaveState {
    bool saveKeyHeld = false, loadKeyHeld = false;   // a press acts once, holding does not repeat
    std::string message;                             // what the last save or load said
    int32_t messageFrames = 0;                       // frames it stays on screen
};
