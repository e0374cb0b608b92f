// Writes small 16-bit PCM wave files for sound tests.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Builds the whole file in memory: a 44-byte header, then the samples, with each number stored low
// byte first whatever the machine's own order. One second of mono at the defaults is 22050
// samples, so 44100 data bytes and a RIFF size of 44136. Samples for several channels must already
// be interleaved.
inline std::string WaveBytes(const std::vector<int16_t>& samples, int channels = 1, int rate = 22050) {
    std::string s;
    auto u16 = [&](uint32_t v) {
        s += char(v & 0xFF);
        s += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    uint32_t bytes = uint32_t(samples.size() * 2);
    s += "RIFF";
    u32(36 + bytes);
    s += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(uint32_t(channels));
    u32(uint32_t(rate));
    u32(uint32_t(rate * channels * 2));
    u16(uint32_t(channels * 2));
    u16(16);
    s += "data";
    u32(bytes);
    for (int16_t v : samples) u16(uint16_t(v));
    return s;
}

// A steady tone: loud, even and easy to measure.
inline std::vector<int16_t> Tone(double seconds, double hz = 440, double amplitude = 16000, int rate = 22050) {
    // A part of a sample is cut off: 0.001 seconds at 22050 gives 22 samples.
    std::vector<int16_t> v(size_t(seconds * rate));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = int16_t(std::lround(amplitude * std::sin(2 * 3.141592653589793 * hz * double(i) / rate)));
    return v;
}
