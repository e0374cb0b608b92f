// MP3 music decoded by libmpg123 and streamed into one OpenAL source through a
// small queue of buffers.
#pragma once
#include "platform/media/music.h"
#include "platform/sound/openal/al_output.h"

class Mpg123MusicBackend : public MusicBackend {
public:
    explicit Mpg123MusicBackend(AlOutput& output);
    ~Mpg123MusicBackend() override;
    std::unique_ptr<MusicStream> Open(const std::string& path, std::string& why) override;
private:
    AlOutput& output_;
};
