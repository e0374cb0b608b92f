#include "platform/media/music.h"
#include <sys/stat.h>

namespace {
// Position does not move by itself; tests set it to exercise the loop rule.
class NullStream : public MusicStream {
public:
    bool Run() override {
        ++runs;
        return true;
    }
    double CurrentPosition() override { return position; }
    bool SetCurrentPosition(double s) override {
        position = s;
        return true;
    }
    double StopTime() override { return length; }
    bool SetVolume(long) override { return true; }
    bool SetBalance(long) override { return true; }
    bool SetRate(double) override { return true; }
    double position = 0, length = 120.0;
    int runs = 0;
};
}   // namespace

std::unique_ptr<MusicStream> NullMusicBackend::Open(const std::string& path, std::string& why) {
    struct stat st {};
    if (failOpen || stat(path.c_str(), &st) != 0) {
        why = path + ": cannot open the music file";
        return nullptr;
    }
    auto stream = std::make_unique<NullStream>();
    // Copied when the stream opens, so changing the backend's length later leaves streams already
    // open as they were.
    stream->length = length;
    return stream;
}
