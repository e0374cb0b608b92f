// 3-D sound channels over OpenAL Soft.
//
// Every channel of the game has a listener of its own that never turns; OpenAL has
// one. So the OpenAL listener stays at the origin facing ahead and each source is
// put at its buffer's offset from its channel's listener, which is what that
// listener would hear: the same direction, distance, cone and volume.
#pragma once
#include <map>
#include <string>
#include "platform/sound/openal/al_output.h"
#include "platform/sound/sound.h"

class OpenAlSoundBackend : public SoundBackend {
public:
    explicit OpenAlSoundBackend(AlOutput& output) : output_(output) {}
    ~OpenAlSoundBackend() override;
    std::unique_ptr<SoundDevice> CreateDevice(const std::string& name) override;
    void SetPaused(bool paused) override { output_.SetPaused(paused); }

    // The decoded sound of `path`, read from the file the first time only.
    unsigned BufferFor(const std::string& path, bool placedIn3D);
    AlOutput& output() { return output_; }

private:
    AlOutput& output_;
    std::map<std::string, unsigned> buffers_;   // path -> AL buffer
};
