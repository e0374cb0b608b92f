// The sound channels and the background music player's state.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include "platform/media/music.h"
#include "platform/sound/sound.h"

struct SoundState {
    // Positional channel c carries the crackle of fire c. The second bank of fifteen
    // channels is never given a sound, so it is not made.
    std::array<std::unique_ptr<SoundDevice>, 5> soundDevicesNear;
    std::array<std::unique_ptr<SoundBuffer>, 5> soundBuffers;
    std::unique_ptr<SoundDevice> weaponSoundDevice;
    std::unique_ptr<SoundBuffer> weaponSoundBuffer;
    std::string weaponSoundPath;   // the shot in the weapon channel, as PlayWeaponSound was given it
    float weaponSoundOffsetX = 0;
    SoundBufferDesc soundBufferDesc;
    // Used instead of the platform's backend when the machine has no sound device:
    // the game goes on silently, still reading its wave files.
    std::unique_ptr<SoundBackend> silentBackend;
    bool noDevice = false;
};

struct MusicState {
    std::unique_ptr<MusicStream> stream;   // the graph: control, position, audio
    int16_t mediaLength = 0;               // whole seconds, halves to even
    bool mediaOpen = false;
    double musicPosition = 0;   // the position the loop step last read, seconds
};
