// The save message on screen at every screen size: drawn with the HUD font near the top
// left, only there, for two seconds, and then the picture is as it would have been.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include "platform/gfx/image.h"
#include "support/replay_folder.h"

namespace {
// The rows where two pictures of the same size differ, or {-1, -1} when none do.
std::pair<int, int> RowsThatDiffer(const Image& a, const Image& b) {
    std::pair<int, int> rows{-1, -1};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width * 4; ++x)
            if (a.rgba[size_t(y) * a.width * 4 + x] != b.rgba[size_t(y) * a.width * 4 + x]) {
                if (rows.first < 0) rows.first = y;
                rows.second = y;
                break;
            }
    return rows;
}
}   // namespace

TEST(SaveMessage, ShowsTwoSecondsAtTheTopAtEverySize) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (!std::filesystem::exists(DistFolder() + "/Meshes/Tempio/Caverne.x")) GTEST_SKIP() << "no demo content";
    struct Case {
        int16_t widthOffset, heightOffset;
        int width, height;
    };
    const Case cases[] = {
        {0, 0, 1024, 768}, {-224, -168, 800, 600}, {-384, -288, 640, 480}, {256, 256, 1280, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ReplayFolder f;
        GameSettings s = DefaultGameSettings();
        s.widthOffset = c.widthOffset;
        s.heightOffset = c.heightOffset;
        WriteGameSettingsFile(GameSettingsPath(f.dir.path()), s);
        const std::string dir = f.dir.path() + "/";
        std::ofstream(dir + "f5.txt") << "0 down 200\n3 down 63\n4 up 63\n";
        std::ofstream(dir + "plain.txt") << "0 down 200\n";
        // F5 at frame 3: the message is in frames 4 to 103, gone in 104.
        for (const char* run : {"f5", "plain"}) {
            std::string out;
            ASSERT_EQ(f.Run(std::string("--render gl --frames 105 --script ") + dir + run +
                                ".txt --screenshot 4:" + dir + run + "-4.png --screenshot 103:" + dir + run +
                                "-103.png --screenshot 104:" + dir + run + "-104.png",
                            out),
                      0)
                << out;
        }
        for (int frame : {4, 103}) {
            const Image with = LoadImageFile(dir + "f5-" + std::to_string(frame) + ".png");
            const Image without = LoadImageFile(dir + "plain-" + std::to_string(frame) + ".png");
            ASSERT_EQ(with.width, c.width);
            ASSERT_EQ(with.height, c.height);
            const auto rows = RowsThatDiffer(with, without);
            // A line of the HUD font, a twelfth of the height down.
            EXPECT_GE(rows.first, c.height / 12) << frame;
            EXPECT_LE(rows.second, c.height / 12 + 30) << frame;
            EXPECT_GT(rows.second - rows.first, 6) << frame;
        }
        EXPECT_EQ(RowsThatDiffer(LoadImageFile(dir + "f5-104.png"), LoadImageFile(dir + "plain-104.png")).first,
                  -1);
    }
}
