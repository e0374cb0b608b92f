// Pictures, sounds and the music as the game's decoders see them.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "content_helpers.h"
#include "platform/gfx/image.h"

using namespace content_test;

namespace {

// Counts the pixels at both ends of the alpha range; values from 16 to 60 fall into neither count.
struct AlphaStats {
    int transparent = 0, opaque = 0;
};
AlphaStats Alpha(const Image& img) {
    AlphaStats s;
    // Alpha is the fourth byte of each RGBA pixel, hence the start at 3.
    for (size_t i = 3; i < img.rgba.size(); i += 4) {
        if (img.rgba[i] < 16) ++s.transparent;
        if (img.rgba[i] > 60) ++s.opaque;
    }
    return s;
}

TEST(ContentPictures, SurfaceTexturesDecodeAtPowerOfTwoSizes) {
    const char* names[] = {"rock.tga",  "cavefloor.tga", "flagstone.tga", "brick.tga", "wood.tga",
                           "metal.tga", "marble.tga",    "embers.tga",    "cloth.tga", "uriel.tga",
                           "robe.tga",  "feather.tga",   "flesh.tga",     "bone.tga",  "ribs.tga"};
    for (const char* n : names) {
        Image img = LoadImageFile(Dist() + "Textures/Caverne/" + n);
        EXPECT_TRUE(img.width == 64 || img.width == 128 || img.width == 256) << n;
        EXPECT_EQ(img.width, img.height) << n;
        // This is fatal because the loop below relies on four bytes per pixel.
        ASSERT_EQ(img.rgba.size(), size_t(img.width) * img.height * 4);
        // Not a flat colour.
        int lo = 255, hi = 0;
        // The contrast is measured on the red channel alone.
        for (size_t i = 0; i < img.rgba.size(); i += 4) {
            lo = std::min<int>(lo, img.rgba[i]);
            hi = std::max<int>(hi, img.rgba[i]);
        }
        EXPECT_GT(hi - lo, 30) << n;
    }
}

TEST(ContentPictures, EffectTexturesHaveAlphaAndTheSizesTheirScalingsNeed) {
    // clearCentre chooses the check: overlays compare the centre with a corner, the other pictures
    // count clear and solid pixels.
    struct Case {
        std::string name;
        int w, h;
        bool clearCentre;
    };
    std::vector<Case> cases = {{"SmokeA.tga", 64, 64, false}, {"SmokeB.tga", 64, 64, false},
                               {"SmokeC.tga", 64, 64, false}, {"ThompA.tga", 64, 64, false},
                               {"ThompB.tga", 64, 64, false}, {"BT.tga", 86, 77, true},
                               {"Damage.tga", 64, 64, true}};
    for (int f = 0; f < 7; ++f) cases.push_back({"spr00" + std::to_string(f) + ".tga", 64, 64, false});
    for (const Case& c : cases) {
        Image img = LoadImageFile(Dist() + "Textures/Effects/" + c.name);
        EXPECT_EQ(img.width, c.w) << c.name;
        EXPECT_EQ(img.height, c.h) << c.name;
        AlphaStats a = Alpha(img);
        if (c.clearCentre) {
            // Screen overlays: see-through in the middle, stronger at the rim.
            size_t centre = (size_t(c.h / 2) * c.w + c.w / 2) * 4 + 3, corner = 3;
            // For the 86 x 77 picture the centre is column 43 of row 38, so its alpha is byte (38
            // * 86 + 43) * 4 + 3 = 13247; the corner is the first pixel.
            EXPECT_LT(img.rgba[centre], 100) << c.name;
            EXPECT_GT(img.rgba[corner], img.rgba[centre] + 60) << c.name;
        } else {
            // For a 64 x 64 picture more than 512 pixels must be nearly clear.
            EXPECT_GT(a.transparent, c.w * c.h / 8) << c.name << ": a soft edge";
            EXPECT_GT(a.opaque, 20) << c.name << ": a visible body";
        }
    }
    // The seven flame frames differ from one another.
    Image f0 = LoadImageFile(Dist() + "Textures/Effects/spr000.tga");
    for (int f = 1; f < 7; ++f) {
        Image fi = LoadImageFile(Dist() + "Textures/Effects/spr00" + std::to_string(f) + ".tga");
        EXPECT_NE(f0.rgba, fi.rgba) << f;
    }
}

struct Wav {
    int channels = 0, rate = 0, bits = 0, format = 0;
    std::vector<int16_t> samples;
};

// Reads a little-endian number from its highest byte down: 22 56 00 00 in hex gives 0x5622 =
// 22050. The cast stops a char above 127 from being sign-extended. The caller must keep at + bytes
// within the string.
uint32_t Le(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    return v;
}

// Walks the RIFF chunks, keeps "fmt " and "data" and steps over the others. The checks inside are
// not fatal, so a bad header is reported and reading goes on.
Wav ReadWav(const std::string& path) {
    std::string s = ReadAll(path);
    Wav w;
    EXPECT_EQ(s.substr(0, 4), "RIFF");
    EXPECT_EQ(s.substr(8, 4), "WAVE");
    // The RIFF size field leaves out the tag and itself, 8 bytes in all.
    EXPECT_EQ(Le(s, 4, 4), s.size() - 8);
    size_t at = 12;
    while (at + 8 <= s.size()) {
        std::string id = s.substr(at, 4);
        uint32_t len = Le(s, at + 4, 4);
        if (id == "fmt ") {
            // A chunk's contents begin 8 bytes in, after its tag and length, so the sample width
            // at offset 22 is byte 14 of the contents.
            w.format = int(Le(s, at + 8, 2));
            w.channels = int(Le(s, at + 10, 2));
            w.rate = int(Le(s, at + 12, 4));
            w.bits = int(Le(s, at + 22, 2));
        } else if (id == "data") {
            EXPECT_LE(at + 8 + len, s.size());
            // Takes two bytes per sample whatever the header says; the test checks the 16 bits
            // afterwards.
            w.samples.resize(len / 2);
            std::memcpy(w.samples.data(), s.data() + at + 8, w.samples.size() * 2);
        }
        // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + len + (len & 1);
    }
    return w;
}

TEST(ContentSounds, WavesArePcmMonoOfTheirLengths) {
    struct Case {
        const char* path;
        double seconds;
    };
    const Case cases[] = {
        {"Sounds/Armi/Shotgun.wav", 0.9}, {"Sounds/Armi/Thompson.wav", 0.28}, {"Sounds/Obj/Fuoco.wav", 3.0}};
    for (const Case& c : cases) {
        Wav w = ReadWav(Dist() + c.path);
        // Format 1 is uncompressed PCM.
        EXPECT_EQ(w.format, 1) << c.path;
        EXPECT_EQ(w.channels, 1) << c.path;
        EXPECT_EQ(w.bits, 16) << c.path;
        EXPECT_EQ(w.rate, 22050) << c.path;
        // At 22050 Hz the shotgun's 0.9 s are 19845 samples, and 0.01 s allows about 220 either
        // way.
        EXPECT_NEAR(double(w.samples.size()) / w.rate, c.seconds, 0.01) << c.path;
        int peak = 0;
        // Widening to int first lets -32768 become 32768, which int16_t cannot hold.
        for (int16_t v : w.samples) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 16000) << c.path << ": loud enough";
    }
}

TEST(ContentSounds, ShotsDecayAndTheFireLoopsWithoutAClick) {
    for (const char* path : {"Sounds/Armi/Shotgun.wav", "Sounds/Armi/Thompson.wav"}) {
        Wav w = ReadWav(Dist() + path);
        size_t n = w.samples.size();
        ASSERT_GT(n, 100u);
        EXPECT_LT(std::abs(int(w.samples.back())), 1500) << path << " fades out";
    }
    Wav fire = ReadWav(Dist() + "Sounds/Obj/Fuoco.wav");
    ASSERT_GT(fire.samples.size(), 1000u);
    // Across the loop seam the wave moves no more than between neighbours elsewhere.
    int seam = std::abs(int(fire.samples.front()) - int(fire.samples.back()));
    // The mean step between neighbouring samples is the yardstick for the seam.
    double typical = 0;
    for (size_t i = 1; i < fire.samples.size(); ++i)
        typical += std::abs(int(fire.samples[i]) - int(fire.samples[i - 1]));
    typical /= double(fire.samples.size() - 1);
    // With a mean step of 300 the seam may jump by less than 2000; the fixed 200 leaves room when
    // the sound is very smooth.
    EXPECT_LT(seam, 6 * typical + 200);
}

TEST(ContentMusic, Mp3DecodesToItsExactLengthAndLoopsAtTwoTenths) {
    ASSERT_EQ(mpg123_init(), MPG123_OK);
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    ASSERT_NE(mh, nullptr);
    ASSERT_EQ(mpg123_open(mh, (Dist() + "Sounds/Background/Main.mp3").c_str()), MPG123_OK);
    long rate = 0;
    int channels = 0, encoding = 0;
    ASSERT_EQ(mpg123_getformat(mh, &rate, &channels, &encoding), MPG123_OK);
    EXPECT_EQ(channels, 1);
    // Clearing the accepted formats and then allowing one makes the decoder deliver 16-bit mono at
    // the file's own rate, which the copy into int16_t needs.
    mpg123_format_none(mh);
    mpg123_format(mh, rate, MPG123_MONO, MPG123_ENC_SIGNED_16);
    // The scan goes through the whole file, so the length that follows is counted rather than
    // estimated.
    ASSERT_EQ(mpg123_scan(mh), MPG123_OK);
    off_t length = mpg123_length(mh);
    EXPECT_EQ(length, off_t(75 * rate)) << "the LAME tag gives the exact length";
    std::vector<int16_t> pcm;
    std::vector<unsigned char> buf(16384);
    size_t got = 0;
    int rc;
    // A format notice does not end the loop, and got > 0 lets in a final call that returns data
    // along with another code; the break on MPG123_DONE then stops further reads.
    while ((rc = mpg123_read(mh, buf.data(), buf.size(), &got)) == MPG123_OK || rc == MPG123_NEW_FORMAT ||
           got > 0) {
        size_t at = pcm.size();
        pcm.resize(at + got / 2);
        std::memcpy(pcm.data() + at, buf.data(), got / 2 * 2);
        if (rc == MPG123_DONE) break;
    }
    mpg123_close(mh);
    mpg123_delete(mh);
    EXPECT_EQ(pcm.size(), size_t(length));
    double seconds = double(pcm.size()) / rate;
    EXPECT_EQ(std::nearbyint(seconds), 75.0) << "mediaLength";
    // The root mean square of the samples from t0 up to but not including t1, in seconds. The
    // range must not be empty and must end within the decoded music.
    auto rms = [&](double t0, double t1) {
        double s = 0;
        size_t a = size_t(t0 * rate), b = size_t(t1 * rate);
        for (size_t i = a; i < b; ++i) s += double(pcm[i]) * pcm[i];
        return std::sqrt(s / double(b - a));
    };
    double overall = rms(5, 70);
    EXPECT_GT(overall, 1500.0) << "audible";
    // The game jumps back to 0.2 s just after 74.5 s: both sides of the jump are
    // near silence, and the sound after 74.5 s is the sound after 0.2 s.
    EXPECT_LT(rms(74.45, 74.6), overall * 0.05);
    // Near silence means under a twentieth of the overall level: with 2000 overall, under 100.
    EXPECT_LT(rms(0.15, 0.3), overall * 0.05);
    // The jump from 74.5 to 0.2 is 74.3 s long, so 74.6 corresponds to 0.3, and both windows last
    // 0.4 s.
    EXPECT_NEAR(rms(74.6, 75.0), rms(0.3, 0.7), overall * 0.05 + 50);
}

}   // namespace
