// The runner's recording of the game's sound: a stereo 16-bit 44,100 Hz wave file,
// mixed by the loopback device exactly one frame's worth (20 ms) at a time.
#pragma once
#include <cstdio>
#include <string>
#include <vector>
#include "platform/sound/openal/al_output.h"
#include "platform/sys/output_file.h"

class WaveRecorder {
public:
    static constexpr int kFramesPerGameFrame = AlOutput::kLoopbackRate / 50;   // 882

    WaveRecorder(AlOutput& output, const std::string& path);   // throws std::runtime_error
    void RecordFrame();                                        // 20 ms more
    // Writes the sizes; false when the file could not be written whole, which is
    // then removed (a wave cut short plays as if the run had been shorter).
    bool Finish();
    const std::string& why() const { return file_.why(); }

private:
    AlOutput& output_;
    OutputFile file_;
    std::vector<int16_t> block_;
    uint32_t dataBytes_ = 0;
};
