// libFuzzer entry for the wave-file reader: any bytes must give a playable wave or
// a WaveError naming the file, never a crash or a read past the end. Also compiled
// into the corpus replay test.
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/sound/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Most inputs would die on the header; give the fuzzer a valid one half the
    // time so it spends its effort on the chunks.
    std::string bytes;
    if (size > 0 && (data[0] & 1)) bytes = std::string("RIFF\0\0\0\0WAVE", 12);
    bytes.append(reinterpret_cast<const char*>(data), size);
    try {
        const Wave w = ParseWave(bytes, "fuzz.wav");
        // What comes out is what the sound layer can play.
        if (w.channels != 1 && w.channels != 2) __builtin_trap();
        if (w.sampleRate < 1000 || w.sampleRate > 192000) __builtin_trap();
        if (w.samples.empty() || w.samples.size() % size_t(w.channels) != 0) __builtin_trap();
        if (w.samples.size() > bytes.size()) __builtin_trap();
    } catch (const WaveError& e) {
        if (std::string(e.what()).rfind("fuzz.wav: ", 0) != 0) __builtin_trap();
    }
    return 0;
}
