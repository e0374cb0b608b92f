/*
 * Checks what the game lays over the 3D picture: the line of figures, the crosshair, the damage
 * flash and the bullet-time picture. The first tests set the fonts, rectangles and textures by
 * hand after EngineInit and call the drawing functions directly, so they need no content on disk.
 * The later ones run the real start-up through StartOn for several screen sizes and are skipped
 * when the demo content is absent. In both kinds the results are read back from the texts and log
 * lines of the recording device.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include "game/combat/combat.h"
#include "game/frame/frame.h"
#include "game/graphics/graphics.h"
#include "support/replay_folder.h"
#include "support/test_game.h"

TEST(Hud, TextDependsOnTheScreenSizeAndTheCrosshairIsAlwaysDrawn) {
    struct Case {
        // This offset alone picks the layout here. Of the heights tried, 600, 768 and 1024 have a
        // line of figures, while 480 (-288) and 780 (12) leave it empty.
        int16_t heightOffset;
        int fontSize;
        std::string text;
        std::vector<std::string> drawn;
        bool debug = false;
    };
    const std::string at1024 =
        std::string(18, ' ') + "100" + std::string(61, ' ') + "100" + std::string(70, ' ') + "50";
    // hudText is one string whose runs of blanks set the spacing, yet its figures are drawn as
    // separate texts, so a row lists both. The alert level 7 is drawn as a text of its own and
    // does not enter hudText, and it shows even at a height that has no line.
    const Case cases[] = {
        {0, 16, at1024, {"100", "100", "50"}},
        {0, 16, at1024, {"100", "100", "50", "7"}, true},   // the alert level for developers
        {-288, 12, "", {"7"}, true},
        {-168,
         14,
         std::string(13, ' ') + "100" + std::string(53, ' ') + "100" + std::string(62, ' ') + "50",
         {"100", "100", "50"}},
        {256,
         18,
         std::string(23, ' ') + "100" + std::string(70, ' ') + "100" + std::string(80, ' ') + "50",
         {"100", "100", "50"}},
        {-288, 12, "", {}},
        {12, 16, "", {}},
    };
    for (const Case& c : cases) {
        TestGame t;
        Game& g = t.g();
        StartUp(g);
        EngineInit(g, 1024, 768);
        // Set after EngineInit, which was given 1024 x 768, so the offset and the fonts below
        // reach DrawHud and DrawCrosshair exactly as the row states them.
        g.settings.heightOffset = c.heightOffset;
        g.enemies.alertLevel = 7;
        g.options.debugKeys = c.debug;
        g.engine.hudFontSize = c.fontSize;
        g.engine.hudFont = g.device().CreateFont(c.fontSize);
        g.engine.crosshairFont = g.device().CreateFont(26);
        g.engine.crosshairRect = {512, 360, 0, 0};
        DrawHud(g);
        DrawCrosshair(g);
        EXPECT_EQ(g.engine.hudText, c.text) << c.heightOffset << " " << c.debug;
        std::vector<std::string> texts = t.device().texts;
        ASSERT_FALSE(texts.empty());
        // The crosshair is drawn after the HUD, so its dot is the last text. Once it is taken off,
        // what remains must be the HUD's own texts, which may be none.
        EXPECT_EQ(texts.back(), ".");
        texts.pop_back();
        EXPECT_EQ(texts, c.drawn) << c.heightOffset << " " << c.debug;
        EXPECT_NE(t.device().log.back().find("DrawText 26 512 360 0x100 0xFFFF0000"), std::string::npos);
    }
}

// The line's blanks are counted in the small face it was laid out for (a blank a
// quarter em, a figure half an em), so the three figures spread over the screen and
// the last one ends before its right edge.
TEST(Hud, TheFiguresLandWhereTheirBlanksPlaceThem) {
    struct Case {
        int16_t heightOffset;
        int fontSize, top, width;
        std::vector<int> lefts;
    };
    // The lefts fit an em of about 22.1 pixels at font size 16. From the start at 20, 18 blanks
    // take 4.5 em and end near 120; three figures and 61 blanks take 16.75 em more and end near
    // 490; three figures and 70 blanks take 19 em and end near 910.
    const Case cases[] = {
        {-168, 14, 570, 800, {83, 368, 697}},
        {0, 16, 730, 1024, {120, 490, 910}},
        {256, 18, 973, 1280, {164, 636, 1172}},
    };
    for (const Case& c : cases) {
        TestGame t;
        Game& g = t.g();
        StartUp(g);
        EngineInit(g, 1024, 768);
        g.settings.heightOffset = c.heightOffset;
        g.engine.hudFontSize = c.fontSize;
        g.engine.hudFont = g.device().CreateFont(c.fontSize);
        g.engine.hudTextRect = {20, c.top, 0, 0};
        DrawHud(g);
        std::vector<int> lefts;
        // "DrawText " is 9 characters long, so the search from index 9 finds the blank after the
        // font size. The number behind it is the left edge, and stoi stops at the blank that
        // follows.
        for (const std::string& l : t.device().log)
            if (l.rfind("DrawText ", 0) == 0) lefts.push_back(std::stoi(l.substr(l.find(' ', 9) + 1)));
        ASSERT_EQ(lefts.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(lefts[i], c.lefts[i], 1) << c.heightOffset << " " << i;
        // Allows a full em of the font size for each of three figures, though the last text has
        // only two: at 1024 that is 910 + 48 = 958.
        EXPECT_LT(lefts[2] + 3 * c.fontSize, c.width);   // three wide figures still fit
    }
}

TEST(Hud, DamageFlashJoinsTheSceneOfItsFrameOnce) {
    TestGame t;
    Game& g = t.g();
    StartUp(g);
    EngineInit(g, 1024, 768);
    // With the 64 x 64 texture made below, these scales give 64 * 16 = 1024 by 64 * 12 = 768, the
    // whole screen.
    g.engine.damageFlashScale = {16, 12};
    g.engine.damageFlashTexture =
        g.device().CreateTexture(Image{64, 64, std::vector<uint8_t>(64 * 64 * 4)}, 1, "flash");
    DrawDamageFlash(g);   // called by a hard landing, before the scene
    RenderFrame(g);
    const auto& log = t.device().log;
    auto flash = std::find_if(log.begin(), log.end(),
                              [](const std::string& l) { return l.rfind("DrawSprite flash", 0) == 0; });
    ASSERT_NE(flash, log.end());
    EXPECT_LT(std::find(log.begin(), log.end(), "BeginScene"), flash);
    EXPECT_LT(flash, std::find(log.begin(), log.end(), "EndScene"));
    EXPECT_NE(flash->find("16.000000 12.000000 0.000000 0.000000 0xFFFFFFFF"), std::string::npos) << *flash;
    // The request was used up by the first frame, so a second frame adds no sprite. It does add to
    // the log, which may move its storage, so the iterator flash must not be used from here on.
    RenderFrame(g);
    EXPECT_EQ(t.device().spriteDraws, 1);
}

namespace {
// The test game's start-up (StartUp, Inizio) on the program folder `f`.
void StartOn(TestGame& t, const ReplayFolder& f) {
    // The paths have to be in place before the new game is built from the platform. The assignment
    // destroys the game that TestGame held, so callers must take t.g() after StartOn and not
    // before.
    t.platform.paths = PortablePaths(f.dir.path());
    t.game = std::make_unique<Game>(t.platform);
    StartUp(t.g());
    Inizio(t.g());
}
}   // namespace

// Start-up on the demo content at each screen size: the crosshair sits at half the width
// and 24 above half the height, and the HUD line holds what that size shows.
TEST(Hud, StartUpPlacesTheCrosshairAndTheLineBySize) {
    if (!std::filesystem::exists(DistFolder() + "/Meshes/Tempio/Caverne.x")) GTEST_SKIP() << "no demo content";
    struct Case {
        int16_t widthOffset, heightOffset;
        int32_t left, top;
        size_t figures;
    };
    // For example, offsets of -224 and -168 give 800 x 600, so the crosshair goes to 800 / 2 = 400
    // and 600 / 2 - 24 = 276.
    const Case cases[] = {
        {0, 0, 512, 360, 3}, {-224, -168, 400, 276, 3}, {-384, -288, 320, 216, 0}, {256, 256, 640, 488, 3}};
    for (const Case& c : cases) {
        ReplayFolder f;
        f.WriteScreenSize(c.widthOffset, c.heightOffset);
        TestGame t;
        StartOn(t, f);
        Game& g = t.g();
        EXPECT_EQ(g.engine.crosshairRect.left, c.left) << c.heightOffset;
        EXPECT_EQ(g.engine.crosshairRect.top, c.top) << c.heightOffset;
        // Forgets any text drawn during start-up, so that only the DrawHud below is counted.
        t.device().texts.clear();
        DrawHud(g);
        EXPECT_EQ(t.device().texts.size(), c.figures) << c.heightOffset;
    }
}

// The bullet-time picture and the damage flash cover the whole back buffer from its
// corner at every size, centred on it, and at 1024 x 768 keep their scales.
TEST(Hud, TheFullScreenOverlaysCoverTheBackBufferAtEverySize) {
    if (!std::filesystem::exists(DistFolder() + "/Meshes/Tempio/Caverne.x")) GTEST_SKIP() << "no demo content";
    struct Case {
        int16_t widthOffset, heightOffset;
    };
    const Case cases[] = {{0, 0}, {-224, -168}, {-384, -288}, {256, 256}, {576, 132}};
    for (const Case& c : cases) {
        ReplayFolder f;
        f.WriteScreenSize(c.widthOffset, c.heightOffset);
        TestGame t;
        StartOn(t, f);
        Game& g = t.g();
        const double w = 1024 + c.widthOffset, h = 768 + c.heightOffset;
        t.device().ClearLog();
        // The first call only asks for the flash and the second draws it, so both are needed to
        // get a sprite into the log without rendering a frame.
        DrawDamageFlash(g);
        DrawPendingDamageFlash(g);
        g.bulletTime.bulletTimeActive = true;
        DrawBulletTimeOverlay(g);
        struct Picture {
            const char* name;
            const Texture* texture;
        };
        for (const Picture& p : {Picture{"Damage.tga", g.engine.damageFlashTexture.get()},
                                 Picture{"BT.tga", g.bulletTime.bulletTimeOverlay.get()}}) {
            ASSERT_TRUE(p.texture) << p.name;
            auto line = std::find_if(t.device().log.begin(), t.device().log.end(), [&](const std::string& l) {
                return l.rfind("DrawSprite ", 0) == 0 && l.find(p.name) != std::string::npos;
            });
            ASSERT_NE(line, t.device().log.end()) << p.name << " " << w;
            std::istringstream in(line->substr(line->find(p.name) + std::strlen(p.name)));
            // x and y start at -1, so a log line that ends before its position cannot pass for a
            // picture at the corner.
            double sx = 0, sy = 0, x = -1, y = -1;
            in >> sx >> sy >> x >> y;
            EXPECT_EQ(x, 0.0) << p.name;
            EXPECT_EQ(y, 0.0) << p.name;
            const double right = sx * p.texture->width, bottom = sy * p.texture->height;
            EXPECT_GE(right, w) << p.name << " at " << w << " x " << h;
            EXPECT_GE(bottom, h) << p.name << " at " << w << " x " << h;
            // The picture may overrun the edge but only a little: at a width of 1024 the centre
            // may be 5.12 pixels off, so the right edge may lie at most 10.24 pixels outside.
            EXPECT_NEAR(right / 2, w / 2, w * 0.005) << p.name << " centred, at " << w << " x " << h;
            EXPECT_NEAR(bottom / 2, h / 2, h * 0.005) << p.name << " centred, at " << w << " x " << h;
            // A picture 64 pixels wide needs 16 to reach 1024 exactly; at 12 the width has to be
            // at least 86, because 85 * 12 is only 1020.
            if (w == 1024 && h == 768) { EXPECT_EQ(sx, p.texture->width == 64 ? 16.0 : 12.0) << p.name; }
        }
    }
}
