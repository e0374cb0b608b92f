// The background music through libmpg123 and the loopback device: its length, its
// position as the frame loop reads it, and the loop back to 0.2 s.
#include <gtest/gtest.h>
#include <mpg123.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include "game/audio/audio.h"
#include "loopback_support.h"
#include "mp3.h"
#include "support/wave_file.h"

namespace {
constexpr int kRate = 22050;

// A tone that grows louder through the file, so the level tells the position.
std::string RisingMp3(double seconds) {
    std::vector<short> pcm(size_t(seconds * kRate));
    for (size_t i = 0; i < pcm.size(); ++i) {
        double t = double(i) / kRate;
        pcm[i] = short(std::lround(20000 * (t / seconds) * std::sin(2 * 3.141592653589793 * 440 * t)));
    }
    return content::EncodeMp3(pcm, kRate);
}

// The level of a mono MP3 as its decoder gives it, over its middle half.
double DecodedRms(const std::string& path) {
    mpg123_init();
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    std::vector<int16_t> pcm;
    if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
        int16_t block[4096];
        size_t got = 0;
        int rc = MPG123_OK;
        while (rc == MPG123_OK || rc == MPG123_NEW_FORMAT) {
            rc = mpg123_read(mh, reinterpret_cast<unsigned char*>(block), sizeof block, &got);
            pcm.insert(pcm.end(), block, block + got / 2);
        }
    }
    mpg123_delete(mh);
    double sum = 0;
    for (size_t i = pcm.size() / 4; i < 3 * pcm.size() / 4; ++i) sum += double(pcm[i]) * pcm[i];
    return pcm.empty() ? 0 : std::sqrt(sum / double(pcm.size() / 2));
}

struct MusicTest : ::testing::Test {
    LoopbackGame lb;
    Game& g = lb.g();
    std::vector<double> positions;   // what the loop step read, frame by frame
    void Open(const std::string& path) {
        OpenMusic(g, path);
        RunMusic(g);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            LoopMusic(g);
            positions.push_back(g.music.musicPosition);
            lb.Render();
        }
    }
    // The first frame whose position went back.
    size_t Restart() const {
        for (size_t i = 1; i < positions.size(); ++i)
            if (positions[i] < positions[i - 1]) return i;
        return 0;
    }
};
}   // namespace

TEST_F(MusicTest, LengthsRoundToWholeSecondsAndTheMusicRestartsAtTwoTenths) {
    struct Case {
        double seconds;
        int mediaLength;
        double lastPosition;
    };
    // 2.4 s rounds to 2, reached at 1.5 s; 2.6 s rounds to 3, and 2.5 itself rounds to 2.
    const Case cases[] = {{2.4, 2, 1.5}, {2.6, 3, 2.52}};
    for (const Case& c : cases) {
        positions.clear();
        Open(lb.t->folder.Write("m.mp3", RisingMp3(c.seconds)));
        EXPECT_EQ(g.music.mediaLength, c.mediaLength) << c.seconds;
        EXPECT_TRUE(g.music.mediaOpen);
        Frames(200);
        size_t r = Restart();
        ASSERT_GT(r, 0u) << c.seconds;
        EXPECT_NEAR(positions[r - 1], c.lastPosition, 1e-9) << c.seconds;
        EXPECT_NEAR(positions[r], 0.22, 1e-9) << c.seconds << ": 0.2 s and one frame";
        EXPECT_EQ(r, size_t(std::lround(c.lastPosition / 0.02)) + 1) << "20 ms per frame";
        for (size_t i = 1; i < r; ++i) EXPECT_NEAR(positions[i] - positions[i - 1], 0.02, 1e-9) << i;
    }
}

// The music is not a sound in the level: whatever the 3-D setting, it reaches both
// ears as it is in the file, and the balance only turns one side down.
TEST(MusicLevel, TheMusicPlaysAtFullVolumeInBothChannelsAndTheBalanceTurnsOneSideDown) {
    struct Case {
        uint8_t audioQuality;
        long balance;
        double left, right;
    };
    const double tenDbDown = std::pow(10.0, -10.0 / 20);
    const Case cases[] = {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, -1000, 1, tenDbDown}, {0, 1000, tenDbDown, 1}};
    for (const Case& c : cases) {
        LoopbackGame lb;
        TempFolder& f = lb.t->folder;
        f.Write("Sounds/Armi/Shotgun.wav", WaveBytes(Tone(0.1)));
        f.Write("Sounds/Armi/Thompson.wav", WaveBytes(Tone(0.1)));
        lb.g().settings.audioQuality = c.audioQuality;
        testing::internal::CaptureStderr();
        InitSound(lb.g(), "");
        testing::internal::GetCapturedStderr();
        const std::string mp3 = f.Write("m.mp3", content::EncodeMp3(Tone(2.0), kRate));
        const double file = DecodedRms(mp3);
        ASSERT_GT(file, 5000);
        OpenMusic(lb.g(), mp3);
        ASSERT_NE(lb.g().music.stream, nullptr);
        if (c.balance) lb.g().music.stream->SetBalance(c.balance);
        RunMusic(lb.g());
        lb.Render(50);
        LoopbackGame::Level heard = lb.Last(40);
        EXPECT_NEAR(heard.left / file, c.left, 0.03 * c.left) << int(c.audioQuality) << " " << c.balance;
        EXPECT_NEAR(heard.right / file, c.right, 0.03 * c.right) << int(c.audioQuality) << " " << c.balance;
    }
}

TEST_F(MusicTest, UnloopedTheMusicStopsAtItsEndAndStaysThere) {
    Open(lb.t->folder.Write("m.mp3", RisingMp3(2.4)));
    MusicStream& s = *g.music.stream;
    EXPECT_NEAR(s.StopTime(), 2.4, 1e-9);
    for (int f = 0; f < 150; ++f) {
        double p = s.CurrentPosition();
        EXPECT_NEAR(p, std::min(0.02 * f, 2.4), 1e-9) << f;
        lb.Render();
    }
    EXPECT_LT(lb.Last(10).both(), 1.0) << "silent after the end";
}

TEST_F(MusicTest, AfterTheJumpTheRecordingPlaysTheMusicFromTwoTenths) {
    Open(lb.t->folder.Write("m.mp3", RisingMp3(2.4)));
    Frames(90);
    size_t r = Restart();
    ASSERT_GT(r, 0u);
    // Frame r - 1 read 1.5 s and jumped: it played 0.20..0.22 s of the file, after
    // frame r - 2 had played 1.48..1.50 s. The level falls by their ratio.
    const size_t f = LoopbackGame::kFrame;
    auto level = [&](size_t frame) {
        return std::hypot(lb.Rms(0, frame * f, (frame + 1) * f), lb.Rms(1, frame * f, (frame + 1) * f));
    };
    double late = level(r - 2), early = level(r - 1);
    EXPECT_NEAR(early / late, 0.21 / 1.49, 0.02);
    EXPECT_GT(early, 100) << "not silent after the seek";
}

TEST_F(MusicTest, AMissingOrUnplayableFileLeavesTheGameWithoutMusicAndANotice) {
    std::vector<std::string> paths = {lb.t->folder.path() + "/Missing.mp3",
                                      lb.t->folder.Write("Bad.mp3", std::string(5000, 'x'))};
    // Sounds renamed Main.mp3: the decoder finds a stray frame sync in each, and gives
    // up within a few frames. Thompson's and Shotgun's last 0.11 s and 0.02 s, Fuoco's
    // 0.58 s (1 as whole seconds, so only the failed decoding tells). The short MP3 is
    // real and decodes, but is 0 s long as whole seconds, which the loop cannot play.
    for (const char* sound : {"Thompson", "Fuoco", "Shotgun"}) {
        const std::string from = DistFolder() + "/Sounds/" + (sound[0] == 'F' ? "Obj/" : "Armi/") + sound + ".wav";
        paths.push_back(lb.t->folder.path() + "/" + sound + ".mp3");
        std::filesystem::copy_file(from, paths.back());
    }
    paths.push_back(lb.t->folder.Write("Short.mp3", RisingMp3(0.3)));
    for (const std::string& path : paths) {
        testing::internal::CaptureStderr();
        Open(path);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_NE(err.find("without music"), std::string::npos) << err;
        EXPECT_EQ(g.music.stream, nullptr);
        Frames(3);
        EXPECT_EQ(g.music.musicPosition, 0.0);
    }
    CloseMusic(g);
    EXPECT_FALSE(g.music.mediaOpen);
}

// The loop counts the length in 16 bits: a file longer than that would restart every
// frame, as one of no length does.
TEST(MusicLength, AFileLongerThanTheLoopCanCountGetsTheNotice) {
    for (const double seconds : {32767.4, 32767.6, 1e9}) {
        TestGame t;
        t.music.length = seconds;
        const std::string path = t.folder.Write("Long.mp3", "x");
        testing::internal::CaptureStderr();
        OpenMusic(t.g(), path);
        const std::string err = testing::internal::GetCapturedStderr();
        if (seconds < 32767.5) {
            EXPECT_EQ(t.g().music.mediaLength, 32767);
            EXPECT_NE(t.g().music.stream, nullptr);
            EXPECT_EQ(err, "");
            continue;
        }
        EXPECT_NE(err.find(path + ": not a playable MP3 file"), std::string::npos) << err;
        EXPECT_NE(err.find("longer than the 32,767 s"), std::string::npos) << err;
        EXPECT_NE(err.find("the game runs without music"), std::string::npos) << err;
        EXPECT_EQ(t.g().music.stream, nullptr);
        LoopMusic(t.g());
        EXPECT_EQ(t.g().music.musicPosition, 0.0);
    }
}

TEST_F(MusicTest, TheShippedMusicLoopsWithoutAGapOrAClick) {
    Open(DistFolder() + "/Sounds/Background/Main.mp3");
    EXPECT_EQ(g.music.mediaLength, 75);
    Frames(3800);
    size_t r = Restart();
    ASSERT_EQ(r, 3727u) << "the frame after the one that read 74.52 s";
    const std::vector<int16_t>& s = lb.recording;
    const size_t at = (r - 1) * LoopbackGame::kFrame;   // the first sample after the jump
    auto rms = [&](size_t from, size_t to) {
        double sum = 0;
        for (size_t i = from; i < to; ++i) sum += double(s[2 * i]) * s[2 * i];
        return std::sqrt(sum / double(to - from));
    };
    double music = rms(10 * 44100, 70 * 44100);
    ASSERT_GT(music, 1000);
    // No gap: from the jump on, the recording is what the first pass played from
    // 0.2 s, sample for sample (give or take the resampler settling in).
    const size_t from = size_t(0.2 * 44100);
    int worst = 0;
    ASSERT_GE(s.size() / 2, at + 44100);
    for (size_t i = 64; i < 44100; ++i)
        worst = std::max(worst, std::abs(int(s[2 * (at + i)]) - int(s[2 * (from + i)])));
    EXPECT_LE(worst, 2);
    // No click: across the jump neighbouring samples step no further than the music does.
    int step = 0;
    for (size_t i = at - 2205; i < at + 2205; ++i)
        step = std::max(step, std::abs(int(s[2 * (i + 1)]) - int(s[2 * i])));
    EXPECT_LT(step, 0.05 * music);
}

// The live program's sound device mixes on its own thread: paused, the music holds its
// place however long the game is away, and goes on from there.
TEST(MusicPause, OnARealDeviceThePausedMusicHoldsItsPlace) {
    setenv("ALSOFT_DRIVERS", "null", 0);   // no sound card on test machines
    AlOutput output(AlOutput::Kind::Device);
    Mpg123MusicBackend music(output);
    std::string why;
    std::unique_ptr<MusicStream> s = music.Open(DistFolder() + "/Sounds/Background/Main.mp3", why);
    if (!s) GTEST_SKIP() << why;
    auto playsPast = [&](double seconds) {
        for (int i = 0; i < 500 && s->CurrentPosition() <= seconds; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return s->CurrentPosition() > seconds;
    };
    s->Run();
    ASSERT_TRUE(playsPast(0.05));
    music.SetPaused(true);
    const double held = s->CurrentPosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(s->CurrentPosition(), held);
    music.SetPaused(false);
    EXPECT_TRUE(playsPast(held));
}
