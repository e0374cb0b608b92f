// Everything the game takes from the machine, handed to it in one place.
#pragma once
#include <string>
#include "platform/gfx/device.h"
#include "platform/input/input.h"
#include "platform/media/music.h"
#include "platform/sound/sound.h"
#include "platform/sys/clock.h"
#include "platform/sys/paths.h"
#include "platform/sys/system.h"

struct Platform {
    GamePaths paths;   // the program folder, the content, the folder where the player's files go
    Clock* clock = nullptr;
    System* system = nullptr;
    Input* input = nullptr;
    GraphicsBackend* graphics = nullptr;
    SoundBackend* sound = nullptr;
    MusicBackend* music = nullptr;
};
