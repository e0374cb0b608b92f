/*
 * Streams rendered sound into a wave file whose sizes are known only at the end. The constructor
 * writes a header with zero sizes to hold the space, RecordFrame appends blocks, and Finish
 * rewrites the header, so no RecordFrame may follow it.
 */
#include "tools/replay/wave_recorder.h"
#include <stdexcept>

namespace {
void Header(std::FILE* f, uint32_t dataBytes) {
    const uint32_t rate = AlOutput::kLoopbackRate, channels = 2, bytesPerSample = 2;
    auto u32 = [&](uint32_t v) { unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; std::fwrite(b, 1, 4, f); };
    auto u16 = [&](uint16_t v) { unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)}; std::fwrite(b, 1, 2, f); };
    // 36 is the 44-byte header less the 8 bytes this size leaves out.
    std::fwrite("RIFF", 1, 4, f); u32(36 + dataBytes); std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16); u16(1); u16(channels); u32(rate); u32(rate * channels * bytesPerSample);
    u16(channels * bytesPerSample); u16(16); std::fwrite("data", 1, 4, f); u32(dataBytes);
}
}  // namespace

WaveRecorder::WaveRecorder(AlOutput& output, const std::string& path)
    : output_(output), path_(path), block_(2 * kFramesPerGameFrame) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) throw std::runtime_error("cannot write " + path);
    Header(file_, 0);
}

WaveRecorder::~WaveRecorder() {
    if (file_) std::fclose(file_);
}

void WaveRecorder::RecordFrame() {
    output_.Render(block_.data(), kFramesPerGameFrame);
    // Little-endian samples, as the machine holds them.
    size_t n = std::fwrite(block_.data(), sizeof(int16_t), block_.size(), file_);
    // One short write keeps ok_ false until Finish reports it. A full block is 1764 samples.
    ok_ = ok_ && n == block_.size();
    dataBytes_ += uint32_t(block_.size() * sizeof(int16_t));
}

bool WaveRecorder::Finish() {
    if (!file_) return false;
    std::fseek(file_, 0, SEEK_SET);
    Header(file_, dataBytes_);
    // Closing flushes buffered data, so a write can still fail here.
    bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok_ && closed;
}
