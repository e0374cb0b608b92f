// MP3 music decoded by libmpg123 and streamed into one OpenAL source through a
// small queue of buffers.
#pragma once
#include <vector>
#include "platform/media/music.h"
#include "platform/sound/openal/al_output.h"

class Mpg123MusicBackend : public MusicBackend {
public:
    explicit Mpg123MusicBackend(AlOutput& output);
    ~Mpg123MusicBackend() override;
    std::unique_ptr<MusicStream> Open(const std::string& path, std::string& why) override;
    void SetPaused(bool paused) override { output_.SetPaused(paused); }

private:
    AlOutput& output_;
};

// For runs without any sound device: the file is checked and its length read, and
// the position moves only by Advance, so it follows whatever clock the caller keeps.
class SilentMusicBackend : public MusicBackend {
public:
    SilentMusicBackend() = default;
    ~SilentMusicBackend() override;
    std::unique_ptr<MusicStream> Open(const std::string& path, std::string& why) override;
    void Advance(double seconds);   // every stream that runs, each up to its end; not while paused
    void SetPaused(bool paused) override { paused_ = paused; }

private:
    std::vector<MusicStream*> streams_;
    bool paused_ = false;
};
