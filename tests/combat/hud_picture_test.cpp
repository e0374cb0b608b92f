// The HUD line rendered by the real game at 800 x 600, 1024 x 768 and 1280 x 1024: its three figures
// land across the bottom of the screen, the last one before the right edge.
#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>
#include "platform/gfx/image.h"
#include "support/replay_folder.h"

namespace {

// Runs of columns holding HUD-white pixels within the text's rows.
std::vector<std::pair<int, int>> WhiteRuns(const Image& img, int top, int rows) {
    std::vector<std::pair<int, int>> runs;
    bool in = false;
    for (int x = 0; x < img.width; ++x) {
        bool white = false;
        for (int y = top; y < top + rows && y < img.height && !white; ++y) {
            const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
            white = p[0] > 235 && p[1] > 235 && p[2] > 235;
        }
        if (white && !in) runs.push_back({x, x});
        if (white) runs.back().second = x;
        in = white;
    }
    // Glyphs of one figure sit a few pixels apart; figures are far apart.
    std::vector<std::pair<int, int>> figures;
    for (const auto& r : runs) {
        if (!figures.empty() && r.first - figures.back().second < 12) figures.back().second = r.second;
        else figures.push_back(r);
    }
    return figures;
}

TEST(HudPicture, TheThreeFiguresLandOnScreenAtEverySizeWithALine) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (!std::filesystem::exists(DistFolder() + "/Meshes/Tempio/Caverne.x")) GTEST_SKIP() << "no demo content";
    struct Case {
        int16_t widthOffset, heightOffset;
        int width, top;
        std::vector<int> lefts;
    };
    const Case cases[] = {{-224, -168, 800, 570, {83, 368, 697}},
                          {0, 0, 1024, 730, {120, 490, 910}},
                          {256, 256, 1280, 973, {164, 636, 1172}}};
    for (const Case& c : cases) {
        ReplayFolder f;
        f.WriteScreenSize(c.widthOffset, c.heightOffset);
        std::string out;
        const std::string shot = f.dir.path() + "/hud.png";
        ASSERT_EQ(f.Run("--render gl --frames 3 --screenshot 2:" + shot, out), 0) << out;
        const Image img = LoadImageFile(shot);
        ASSERT_EQ(img.width, c.width);
        const auto figures = WhiteRuns(img, c.top, 24);
        ASSERT_EQ(figures.size(), 3u) << c.width;
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(figures[i].first, c.lefts[i], 4) << c.width << " " << i;
        EXPECT_LT(figures[2].second, c.width - 20) << c.width;
    }
}

}   // namespace
