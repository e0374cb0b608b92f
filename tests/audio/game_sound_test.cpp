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
#include "support/test_game.h"

namespace {
struct GameRun {
    int status = -1;
    std::string err;
    bool ended = false;
};

// Starts tarnix with `env` added, waits until `ready` says it is playing (or 60 s),
// then asks it to close as the window manager would and waits for it to end.
template <typename Ready>
GameRun PlayGame(const TempFolder& tmp, const std::vector<std::string>& env, Ready ready) {
    const std::string errPath = tmp.path() + "/stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("TARNIX_WINDOWED", "1", 1);
        setenv("TARNIX_NO_MESSAGEBOX", "1", 1);
        // Tests beside this one open windows on the same display and take the focus.
        setenv("TARNIX_KEEP_PLAYING", "1", 1);
        setenv("LP_NUM_THREADS", "2", 0);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        if (!std::freopen(errPath.c_str(), "w", stderr)) _exit(126);
        const std::string exe = DistFolder() + "/tarnix";
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    GameRun r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && !ready()) {
        if (waitpid(pid, &r.status, WNOHANG) == pid) {
            r.err = tmp.Read("stderr.txt");
            return r;   // ended by itself
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGTERM);   // SDL turns it into a quit event: the window is closed
    waitpid(pid, &r.status, 0);
    r.ended = true;
    r.err = tmp.Read("stderr.txt");
    return r;
}

bool HaveDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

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
}  // namespace

TEST(GameSound, TheGamePlaysThroughADeviceAndEndsCleanly) {
    if (!HaveDisplay()) GTEST_SKIP() << "needs a display";
    TempFolder tmp;
    const std::string wav = tmp.path() + "/out.wav";
    tmp.Write("alsoft.conf", "[general]\ndrivers=wave\nsample-type=int16\nfrequency=44100\nchannels=stereo\n[wave]\nfile=" + wav + "\n");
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
