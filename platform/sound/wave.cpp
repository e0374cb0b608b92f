/*
 * Decodes an uncompressed PCM wave file into 16-bit samples, or throws a WaveError naming the
 * file. LoadWave reads the first 12 bytes and checks them, then reads the whole file under the
 * size limit and hands it to ParseWave. ParseWave first walks the chunks, noting the format and
 * where the sample data lies, and converts only after the walk, so the two chunks may come in
 * either order.
 */
#include "platform/sound/wave.h"
#include <cstring>
#include "platform/sys/excerpt.h"
#include "platform/sys/files.h"

namespace {
// Reads `bytes` bytes, lowest first, by starting at the highest and shifting: 44 AC 00 00 (hex)
// gives 0xAC44, 44100. There is no bounds check, so callers make sure that at + bytes fits in the
// string.
uint32_t Le(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + size_t(i)]);
    return v;
}

void CheckRiffHeader(const std::string& s, const std::string& name) {
    if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0)
        throw WaveError(name + ": not a wave file (no RIFF/WAVE header)");
}
}   // namespace

Wave ParseWave(const std::string& s, const std::string& name) {
    auto fail = [&](const std::string& why) -> WaveError { return WaveError(name + ": " + why); };
    CheckRiffHeader(s, name);
    Wave w;
    int bits = 0;
    bool haveFormat = false, haveData = false;
    size_t dataAt = 0, dataLen = 0;
    // Chunks run to the end of the file, whatever the RIFF size says: writers that
    // stream often leave it wrong.
    for (size_t at = 12; at + 8 <= s.size();) {
        uint32_t len = Le(s, at + 4, 4);
        // The loop condition keeps body within the file, so the unsigned subtraction below cannot
        // wrap.
        size_t body = at + 8;
        // The id is whatever four bytes stand there (samples, after a chunk whose length
        // is wrong): quoted escaped, since a zero byte among them would end the message.
        if (len > s.size() - body)
            throw fail("chunk " + Excerpt(std::string_view(s).substr(at, 4)) + " runs past the end of the file");
        if (s.compare(at, 4, "fmt ") == 0) {
            if (len < 16) throw fail("format chunk too short");
            uint32_t format = Le(s, body, 2);
            if (format != 1) throw fail("format " + std::to_string(format) + " is not uncompressed PCM");
            w.channels = int(Le(s, body + 2, 2));
            uint32_t rate = Le(s, body + 4, 4);
            bits = int(Le(s, body + 14, 2));
            if (w.channels != 1 && w.channels != 2)
                throw fail(std::to_string(w.channels) + " channels (1 or 2 are playable)");
            if (bits != 8 && bits != 16)
                throw fail(std::to_string(bits) + " bits per sample (8 or 16 are playable)");
            if (rate < 1000 || rate > 192000)
                throw fail("sample rate " + std::to_string(rate) + " is out of range");
            w.sampleRate = int(rate);
            haveFormat = true;
        } else if (s.compare(at, 4, "data") == 0 && !haveData) {
            dataAt = body;
            dataLen = len;
            haveData = true;
        }
        // Chunks are padded to an even length: one of 5 bytes with its body at 20 is followed by
        // the next at 26. When a last odd chunk lacks its pad byte, this lands one past the end
        // and the loop stops.
        at = body + len + (len & 1);
    }
    if (!haveFormat) throw fail("no format chunk");
    if (!haveData) throw fail("no data chunk");
    size_t frameBytes = size_t(w.channels) * size_t(bits / 8);
    // Rounds down, dropping an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a
    // frame, make 2 frames.
    size_t frames = dataLen / frameBytes;
    if (frames == 0) throw fail("no samples");
    if (double(frames) > kMaxWaveSeconds * w.sampleRate)
        throw fail("lasts " + std::to_string(frames / size_t(w.sampleRate)) + " s, more than the " +
                   std::to_string(int(kMaxWaveSeconds)) + " s a sound effect may");
    w.samples.resize(frames * size_t(w.channels));
    if (bits == 16) {
        for (size_t i = 0; i < w.samples.size(); ++i)
            w.samples[i] = static_cast<int16_t>(Le(s, dataAt + 2 * i, 2));
    } else {
        // 8-bit samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        for (size_t i = 0; i < w.samples.size(); ++i)
            w.samples[i] = static_cast<int16_t>((int(static_cast<uint8_t>(s[dataAt + i])) - 128) * 256);
    }
    return w;
}

Wave LoadWave(const std::string& path) {
    auto fail = [&](const FileReadResult& r) {
        // A reason starting with "is " reads on from the path as a sentence; others go in
        // brackets.
        if (r.why.rfind("is ", 0) == 0)
            throw WaveError(path + " " + r.why +
                            (r.why.ends_with("not a file") ? ", so it cannot be a sound" : ""));
        throw WaveError(path + ": cannot open the file (" + r.why + ")");
    };
    std::string bytes;
    if (const FileReadResult r = ReadFileStart(path, 12, bytes); !r.ok) fail(r);
    CheckRiffHeader(bytes, path);
    if (const FileReadResult r = ReadRegularFile(path, bytes, {kMaxWaveFileBytes, "a sound effect file"}); !r.ok)
        fail(r);
    return ParseWave(bytes, path);
}

void RequireMono(const Wave& w, const std::string& path) {
    if (w.channels != 1)
        throw WaveError(path + ": " + std::to_string(w.channels) +
                        " channels; a sound placed in 3-D must be mono");
}
