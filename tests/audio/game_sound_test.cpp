// The real game program under a display (CI: Xvfb) with OpenAL Soft's wave-file driver
// standing in for a sound card, and with no usable driver at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include "support/play_game.h"

namespace {
// Seconds of sound (not silence) in a 16-bit stereo wave file written so far.
double LoudSeconds(const std::string& bytes) {
    size_t data = bytes.find("data");
    if (data == std::string::npos) return 0;
    size_t loud = 0;
    for (size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
        int16_t v;
        std::memcpy(&v, bytes.data() + i, 2);
        if (std::abs(int(v)) > 200) ++loud;
    }
    return double(loud) / (2 * 44100.0);
}
}   // namespace

TEST(GameSound, TheGamePlaysThroughADeviceAndEndsCleanly) {
    if (!HaveDisplay()) GTEST_SKIP() << "needs a display";
    TempFolder tmp;
    const std::string wav = tmp.path() + "/out.wav";
    tmp.Write("alsoft.conf",
              "[general]\ndrivers=wave\nsample-type=int16\nfrequency=44100\nchannels=stereo\n[wave]\nfile=" + wav +
                  "\n");
    GameRun r = PlayGame(tmp, {"ALSOFT_CONF=" + tmp.path() + "/alsoft.conf", "ALSOFT_DRIVERS=wave"},
                         [&] { return LoudSeconds(tmp.Read("out.wav")) > 1.0; });
    EXPECT_TRUE(r.ended) << r.err;
    ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    EXPECT_EQ(r.err.find("no sound device"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("without music"), std::string::npos) << r.err;
    EXPECT_GT(LoudSeconds(tmp.Read("out.wav")), 1.0);
}

TEST(GameSound, WithoutASoundDeviceTheGameRunsSilentlyWithOneNotice) {
    if (!HaveDisplay()) GTEST_SKIP() << "needs a display";
    TempFolder tmp;
    // No driver OpenAL Soft knows: as on a machine without a sound card.
    tmp.Write("alsoft.conf", "[general]\ndrivers=nonexistent\n");
    auto started = std::chrono::steady_clock::now();
    GameRun r = PlayGame(tmp, {"ALSOFT_CONF=" + tmp.path() + "/alsoft.conf", "ALSOFT_DRIVERS=nonexistent"}, [&] {
        // The notice comes from InitSound; a few more seconds show the frames go on.
        return tmp.Read("stderr.txt").find("no sound device") != std::string::npos &&
               std::chrono::steady_clock::now() - started > std::chrono::seconds(2);
    });
    EXPECT_TRUE(r.ended) << "still running when asked to close: " << r.err;
    ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    size_t at = r.err.find("TarnixEngine: no sound device");
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("TarnixEngine:", at + 1), std::string::npos) << "one notice only: " << r.err;
}
