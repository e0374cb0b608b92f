// 3-D sound: channels that each play one buffer loaded from a wave file, heard by
// a listener. Filled out by the audio backends (OpenAL, null/wave).
#pragma once
#include <memory>
#include <string>

class SoundBackend {
public:
    virtual ~SoundBackend() = default;
};

class NullSoundBackend : public SoundBackend {};
