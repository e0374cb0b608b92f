// Wave files: RIFF/WAVE with uncompressed PCM, 8 or 16 bits, one or two channels.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct Wave {
    int channels = 0;
    int sampleRate = 0;
    std::vector<int16_t> samples;   // interleaved; 8-bit files are widened
    size_t Frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

// The message names the file and says what is wrong with it.
class WaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A sound effect lasts seconds; three minutes is far past any, and 32 MiB holds them
// (16-bit stereo at 44.1 kHz). A file's header is checked before it is read whole, and a
// longer file is refused by its size.
constexpr double kMaxWaveSeconds = 180;
constexpr uint64_t kMaxWaveFileBytes = uint64_t(32) << 20;

Wave LoadWave(const std::string& path);   // throws WaveError
// A sound placed in 3-D has one channel: two could not come from one place.
void RequireMono(const Wave& w, const std::string& path);                     // throws WaveError
Wave ParseWave(const std::string& bytes, const std::string& nameForErrors);   // throws WaveError
