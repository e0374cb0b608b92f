#include <gtest/gtest.h>
#include <algorithm>
#include "game/frame/frame.h"
#include "game/graphics/graphics.h"
#include "support/test_game.h"

TEST(Hud, TextDependsOnTheScreenSizeAndTheCrosshairIsAlwaysDrawn) {
    struct Case { int16_t heightOffset; std::string text; };
    const Case cases[] = {
        {0, "7"},
        {-168, std::string(13, ' ') + "100" + std::string(53, ' ') + "100" + std::string(62, ' ') + "50"},
        {256, std::string(23, ' ') + "100" + std::string(70, ' ') + "100" + std::string(80, ' ') + "50"},
        {-288, ""},
        {12, ""},
    };
    for (const Case& c : cases) {
        TestGame t;
        Game& g = t.g();
        StartUp(g);
        EngineInit(g, 1024, 768);
        g.settings.heightOffset = c.heightOffset;
        g.enemies.alertLevel = 7;
        g.engine.hudFont = g.device().CreateFont(16);
        g.engine.crosshairFont = g.device().CreateFont(26);
        g.engine.crosshairRect = {512, 360, 0, 0};
        DrawHud(g);
        DrawCrosshair(g);
        const auto& texts = t.device().texts;
        ASSERT_EQ(texts.size(), c.text.empty() ? 1u : 2u) << c.heightOffset;
        if (!c.text.empty()) {
            EXPECT_EQ(texts[0], c.text);
        }
        EXPECT_EQ(texts.back(), ".");
        EXPECT_NE(t.device().log.back().find("DrawText 26 512 360 0x100 0xFFFF0000"), std::string::npos);
    }
}

TEST(Hud, DamageFlashJoinsTheSceneOfItsFrameOnce) {
    TestGame t;
    Game& g = t.g();
    StartUp(g);
    EngineInit(g, 1024, 768);
    g.engine.damageFlashScale = {16, 12};
    g.engine.damageFlashTexture = g.device().CreateTexture(Image{64, 64, std::vector<uint8_t>(64 * 64 * 4)}, 1, "flash");
    DrawDamageFlash(g);           // called by a hard landing, before the scene
    RenderFrame(g);
    const auto& log = t.device().log;
    auto flash = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("DrawSprite flash", 0) == 0; });
    ASSERT_NE(flash, log.end());
    EXPECT_LT(std::find(log.begin(), log.end(), "BeginScene"), flash);
    EXPECT_LT(flash, std::find(log.begin(), log.end(), "EndScene"));
    EXPECT_NE(flash->find("16.000000 12.000000 0.000000 0.000000 0xFFFFFFFF"), std::string::npos) << *flash;
    RenderFrame(g);
    EXPECT_EQ(t.device().spriteDraws, 1);
}
