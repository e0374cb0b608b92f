/*
 * Checks how wave files are parsed and which ones are refused, with the exact wording of the
 * refusals. The inputs are built in memory by WaveBytes and then patched at fixed offsets of its
 * 44-byte header, so the tests depend on that layout: format at 20, channels at 22, byte rate at
 * 28, block size at 32, bits at 34, data size at 40. Most go straight to ParseWave. LoadWave is
 * used where the file itself matters, for one that does not exist and for ones too large to read.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "platform/sound/wave.h"
#include "support/peak_memory.h"
#include "support/wave_file.h"

namespace {
// Gives the refusal as text, or an empty string when the bytes parse. A bad file that is accepted
// then fails the search for its fault. Exceptions of other types pass through and fail the test.
std::string MessageOf(const std::string& bytes) {
    try {
        ParseWave(bytes, "Fuoco.wav");
    } catch (const WaveError& e) { return e.what(); }
    return "";
}
}   // namespace

TEST(Wave, ReadsSixteenAndEightBitPcm) {
    Wave w = ParseWave(WaveBytes({0, 1000, -1000, 32767}, 2, 44100), "a.wav");
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.sampleRate, 44100);
    // Four values in two channels are two frames.
    EXPECT_EQ(w.Frames(), 2u);
    EXPECT_EQ(w.samples, (std::vector<int16_t>{0, 1000, -1000, 32767}));

    std::string eight = WaveBytes({0, 0}, 1, 8000);
    // Turn it into an 8-bit file of four samples: 0, 128 (silence), 255.
    eight[34] = 8;
    // One byte per sample now, and so 8000 bytes a second. The data size stays right, as two
    // 16-bit samples and four 8-bit ones both fill four bytes.
    eight[32] = 1;
    eight[28] = char(8000 & 0xFF);
    eight[29] = char(8000 >> 8);
    eight.replace(44, 4, std::string("\x00\x80\xff\x80", 4));
    Wave e = ParseWave(eight, "b.wav");
    // Eight-bit samples are unsigned around 128 and are scaled by 256: 0 gives -128 * 256 =
    // -32768, and 255 gives 127 * 256 = 32512.
    EXPECT_EQ(e.samples, (std::vector<int16_t>{-32768, 0, 32512, 0}));
}

TEST(Wave, BadFilesAreRefusedNamingTheFileAndTheFault) {
    std::string good = WaveBytes(Tone(0.01));
    std::string compressed = good;
    compressed[20] = 2;
    std::string surround = good;
    surround[22] = 6;
    std::string wide = good;
    wide[34] = 24;
    std::string truncated = good.substr(0, good.size() - 10);
    // The RIFF header takes 12 bytes and the format chunk 24, so the cut falls just before the
    // data chunk.
    std::string noData = good.substr(0, 36);
    // A data chunk that claims 0 to 3 bytes: the samples after it read as the next
    // chunk, whose id is then zero and binary bytes.
    std::vector<int16_t> samples(50, 0x7FFF);
    samples[0] = samples[1] = samples[2] = 0;
    // Chunks are padded to an even length, so claims of 1 and 2 both put the next chunk at byte
    // 46, inside the zeros. A claim of 3 puts it at 48, where the id is the last zero sample and
    // the first 0x7FFF: 00 00 FF 7F. In each case the four bytes after the id read as a huge size,
    // which runs past the end.
    auto claiming = [&](char bytes) {
        std::string w = WaveBytes(samples);
        w[40] = bytes;
        w[41] = w[42] = w[43] = 0;
        return w;
    };
    struct Case {
        std::string bytes, fault;
    };
    const Case cases[] = {
        {"", "not a wave file"},
        {std::string("RIFF\x10\0\0\0AVI LIST", 16), "not a wave file"},
        {compressed, "not uncompressed PCM"},
        {surround, "6 channels"},
        {wide, "24 bits"},
        {truncated, "chunk \"data\" runs past the end of the file"},
        {claiming(0), "chunk \"\\x00\\x00\\x00\\x00\" runs past the end of the file"},
        {claiming(1), "chunk \"\\x00\\x00\\x00\\x00\" runs past the end of the file"},
        {claiming(2), "chunk \"\\x00\\x00\\x00\\x00\" runs past the end of the file"},
        {claiming(3), "chunk \"\\x00\\x00\\xFF\\x7F\" runs past the end of the file"},
        {noData, "no data chunk"},
        {WaveBytes({}), "no samples"},
    };
    for (const Case& c : cases) {
        std::string m = MessageOf(c.bytes);
        EXPECT_NE(m.find("Fuoco.wav: "), std::string::npos) << m;
        EXPECT_NE(m.find(c.fault), std::string::npos) << m;
        EXPECT_EQ(m.find('\0'), std::string::npos) << "a zero byte cuts the message short: " << m;
    }
    // A file that cannot be opened is reported by the same exception type as a bad one, so callers
    // need one handler.
    EXPECT_THROW(LoadWave("/nonexistent/Shotgun.wav"), WaveError);
}

namespace {
// An 8-bit mono wave of `frames` samples at `rate`.
std::string EightBit(size_t frames, int rate) {
    // An empty wave is just the header. The fields are patched to 8 bits and the new data size,
    // and the samples are appended as 0x80, which is silence. The rate is written in two bytes, so
    // it must stay below 65536.
    std::string w = WaveBytes({}, 1, rate);
    w[34] = 8;
    w[32] = 1;
    w[28] = char(rate & 0xFF);
    w[29] = char(rate >> 8);
    w[30] = w[31] = 0;
    for (int i = 0; i < 4; ++i) w[40 + i] = char((frames >> (8 * i)) & 0xFF);
    return w + std::string(frames, '\x80');
}
}   // namespace

// A sound effect of hours (a sparse file behind a real header: it played as a 3-hour
// crackle) or a file of another kind is refused by its header and its size, before it is read.
TEST(Wave, FilesLongerThanASoundEffectAreRefusedBeforeTheyAreRead) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("tarnix-wave-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const uint64_t size = uint64_t(255) << 20;
    std::string header = WaveBytes({});
    // The header claims exactly the bytes that follow it, so the file is consistent and only its
    // size can be the reason to refuse it.
    for (int i = 0; i < 4; ++i) header[40 + i] = char(((size - 44) >> (8 * i)) & 0xFF);
    const struct {
        std::string start;
        const char* fault;
    } cases[] = {
        {header, "Fuoco.wav is 267386880 bytes, more than the 33554432 bytes (32 MiB) a sound effect file may be"},
        {"", "Fuoco.wav: not a wave file"},
    };
    // The peak never falls, so it is taken before the first load. Reading either 255 MiB file
    // whole would push it far past the 4 MiB allowed below.
    const long before = PeakKilobytes();
    for (const auto& c : cases) {
        const fs::path path = dir / "Fuoco.wav";
        // The temporary stream closes at the end of this statement, so the header is written
        // before the file is resized. Opening also empties the file, and the second case becomes
        // nothing but zeros.
        std::ofstream(path, std::ios::binary) << c.start;
        fs::resize_file(path, size);   // sparse: no disk, no time
        try {
            LoadWave(path.string());
            ADD_FAILURE() << "read";
        } catch (const WaveError& e) {
            // The second file is just as large, yet it is refused for its kind: the header is
            // judged before the size.
            EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
        }
    }
    EXPECT_LT(PeakKilobytes() - before, 4 * 1024) << "peak memory grew";
    fs::remove_all(dir);
    // 180,000 frames at 1000 Hz last exactly 180 s, which is still accepted. One second more is
    // refused.
    EXPECT_EQ(ParseWave(EightBit(180000, 1000), "long.wav").Frames(), 180000u);
    EXPECT_EQ(MessageOf(EightBit(181000, 1000)), "Fuoco.wav: lasts 181 s, more than the 180 s a sound effect may");
}
