// The quick save's own state in the Game: the keys' last reading, the message on
// screen and the running game's content. None of it goes into a save.
#pragma once
#include <cstdint>
#include <string>
#include "game/save/content_id.h"

struct QuickSaveState {
    bool saveKeyHeld = false, loadKeyHeld = false;   // a press acts once, holding does not repeat
    std::string message;                             // what the last save or load said
    int32_t messageFrames = 0;                       // frames it stays on screen
    bool contentKnown = false;
    ContentIdentity content;
};
