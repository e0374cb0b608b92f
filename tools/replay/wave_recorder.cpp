/*
 * Records the game's sound to a 16-bit stereo WAV file, one game frame at a time. The constructor
 * writes a header with length zero to hold the place, and RecordFrame appends a rendered block and
 * counts its bytes. Finish must come last, as it writes the header again with the real length.
 */
#include "tools/replay/wave_recorder.h"
#include <stdexcept>

namespace {
void Header(OutputFile& f, uint32_t dataBytes) {
    const uint32_t rate = AlOutput::kLoopbackRate, channels = 2, bytesPerSample = 2;
    auto u32 = [&](uint32_t v) {
        unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        f.Write(b, 4);
    };
    auto u16 = [&](uint16_t v) {
        unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
        f.Write(b, 2);
    };
    f.Write("RIFF", 4);
    // The header is 44 bytes and this field leaves out the first 8, hence 36.
    u32(36 + dataBytes);
    f.Write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * bytesPerSample);
    u16(channels * bytesPerSample);
    u16(16);
    f.Write("data", 4);
    u32(dataBytes);
}
}   // namespace

WaveRecorder::WaveRecorder(AlOutput& output, const std::string& path)
    : output_(output), block_(2 * kFramesPerGameFrame) {
    if (!file_.Open(path)) throw std::runtime_error("cannot write " + path + ": " + file_.why());
    Header(file_, 0);
}

void WaveRecorder::RecordFrame() {
    output_.Render(block_.data(), kFramesPerGameFrame);
    // Little-endian samples, as the machine holds them.
    file_.Write(block_.data(), block_.size() * sizeof(int16_t));
    dataBytes_ += uint32_t(block_.size() * sizeof(int16_t));
}

bool WaveRecorder::Finish() {
    // A repeated call stops here and does not write the header again.
    if (!file_.IsOpen()) return !file_.failed();
    file_.Seek(0);
    Header(file_, dataBytes_);
    if (file_.Close()) return true;
    file_.Discard();
    return false;
}
