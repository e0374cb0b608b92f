// No frame of the game pays for the rasteriser building code for a state combination
// it has not drawn before: the GL device draws every combination the game uses while
// it is created. The playthrough, played on the GL device, must draw with none that
// was not drawn then. A failure lists the new combinations; scripts/gl_combinations.sh
// writes the device's list anew.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include "support/replay_folder.h"

namespace {

struct Seen {
    int warm = 0, late = 0;
    std::string lateLines;
};

Seen PlayAndCount(ReplayFolder& f, const std::string& args) {
    const std::string list = f.dir.path() + "/combinations.txt";
    setenv("TARNIX_GL_COMBINATIONS", list.c_str(), 1);
    std::string output;
    const int code = f.Run(args, output);
    unsetenv("TARNIX_GL_COMBINATIONS");
    Seen s;
    if (code != 0) {
        ADD_FAILURE() << "tarnix-replay " << args << " exited with " << code << ":\n" << output;
        return s;
    }
    std::ifstream in(list);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("warm ", 0) == 0) ++s.warm;
        else if (line.rfind("late ", 0) == 0) {
            ++s.late;
            s.lateLines += line + "\n";
        }
    }
    return s;
}

TEST(WarmUp, ThePlaythroughDrawsOnlyWithCombinationsDrawnAtStartUp) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    ReplayFolder f;
    const Seen s = PlayAndCount(
        f, "--render gl --script " + std::string(TARNIX_SOURCE_DIR) + "/tests/playthrough/playthrough.txt");
    // The level, the enemies, the weapons, the fires, the shadows, the HUD and the
    // overlays: dozens of combinations, all of them drawn before the first frame.
    EXPECT_GT(s.warm, 20);
    EXPECT_EQ(s.late, 0) << "first drawn during the frames (run scripts/gl_combinations.sh):\n" << s.lateLines;
}

TEST(WarmUp, WithoutTheWarmUpEveryCombinationIsFirstDrawnLate) {
    // The count the test above holds at zero does see combinations.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    ReplayFolder f;
    setenv("TARNIX_GL_PLAIN", "warmup", 1);
    const Seen s = PlayAndCount(f, "--render gl --frames 30");
    unsetenv("TARNIX_GL_PLAIN");
    EXPECT_EQ(s.warm, 0);
    EXPECT_GT(s.late, 3);
}

}   // namespace
