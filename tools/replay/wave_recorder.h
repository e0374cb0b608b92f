// The runner's recording of the game's sound: a stereo 16-bit 44,100 Hz wave file,
// mixed by the loopback device exactly one frame's worth (20 ms) at a time.
#pragma once
#include <cstdio>
#include <string>
#include <vector>
#include "platform/sound/openal/al_output.h"

class WaveRecorder {
public:
    static constexpr int kFramesPerGameFrame = AlOutput::kLoopbackRate / 50;   // 882

    WaveRecorder(AlOutput& output, const std::string& path);   // throws std::runtime_error
    ~WaveRecorder();
    void RecordFrame();            // 20 ms more
    bool Finish();                 // writes the sizes; false when the file could not be written
private:
    AlOutput& output_;
    std::string path_;
    std::FILE* file_ = nullptr;
    std::vector<int16_t> block_;
    uint32_t dataBytes_ = 0;
    bool ok_ = true;
};
