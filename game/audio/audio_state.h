// The background music player's state.
#pragma once
#include <cstdint>
#include <memory>
#include "platform/media/music.h"

struct MusicState {
    std::unique_ptr<MusicStream> stream;   // the graph: control, position, audio
    int16_t mediaLength = 0;               // whole seconds, halves to even
    bool mediaOpen = false;
};
