/*
 * Checks how EngineInit turns the game's settings into a device with its states, and what the view
 * and projection matrices do with known points. Each test builds its own TestGame; all but the
 * last call StartUp and then EngineInit with a size, and the recording device keeps the
 * parameters, states, transforms and call log that the checks read. The last test goes through
 * Inizio instead, with settings files on disk. Failures are expected as FatalError, and the text
 * of the error is checked too.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/graphics/graphics.h"
#include "game/settings/settings.h"
#include "platform/gfx/maths.h"
#include "support/test_game.h"

// A line that is not in the log gives log.size(), one past the last valid index, so a caller has
// to compare the result with the size before using it as a position. A repeated line gives its
// first place.
static size_t IndexOf(const std::vector<std::string>& log, const std::string& line) {
    return static_cast<size_t>(std::find(log.begin(), log.end(), line) - log.begin());
}

TEST(EngineInit, PresentParametersFollowTheSettings) {
    struct Case {
        bool hw, depth32, aa;
        uint32_t flags, format, samples;
    };
    // The first row has all three options off and the second has all three on, so each option is
    // seen both ways, but no mix of them is tried.
    for (const Case& c : {Case{false, false, false, 0x20, 23, 0}, Case{true, true, true, 0x50, 22, 2}}) {
        TestGame t;
        Game& g = t.g();
        StartUp(g);
        g.settings.hardwareDevice = c.hw;
        g.settings.colorDepth32 = c.depth32;
        g.settings.antialiasing = c.aa;
        g.settings.viewDistance = 10;
        EngineInit(g, 800, 600);
        EXPECT_EQ(t.graphics.lastBehaviour, c.flags);
        EXPECT_EQ(t.graphics.lastParams.backBufferFormat, c.format);
        EXPECT_EQ(t.graphics.lastParams.multiSampleType, c.samples);
        EXPECT_EQ(t.graphics.lastParams.backBufferWidth, 800u);
        EXPECT_EQ(t.graphics.lastParams.autoDepthStencilFormat, 75u);
        EXPECT_EQ(t.graphics.lastParams.backBufferCount, 3u);
        RecordingDevice& d = t.device();
        // count leaves the map alone, where operator[] would add an entry, so this tells a state
        // that was never set from one that was set to 0.
        EXPECT_EQ(d.renderStates.count(161), c.aa ? 1u : 0u);   // multisample untouched when off
        for (int i = 0; i < 8; ++i) EXPECT_FALSE(d.lightEnabled[i]);
        EXPECT_EQ(d.vertexShader, 0x112u);
        // States are kept as 32-bit integers, so this one is compared by the bit pattern of the
        // float 6.0 and not by its value.
        EXPECT_EQ(d.renderStates[154], static_cast<uint32_t>(FloatBits(6.0f)));
        // Far plane 18000 at view distance 10: z = far maps to depth 1.
        Vector3 far = TransformCoord({0, 0, 18000.0f}, d.projection);
        EXPECT_NEAR(far.z, 1.0f, 1e-4);
    }
}

TEST(EngineInit, StatesComeInTheirOrder) {
    TestGame t;
    StartUp(t.g());
    EngineInit(t.g(), 1024, 768);
    const auto& log = t.device().log;
    const char* order[] = {"SetVertexShader 0x112",
                           "SetRenderState 137 1",
                           "LightEnable 0 0",
                           "LightEnable 7 0",
                           "SetTextureStageState 0 18 2",
                           "SetRenderState 7 1",
                           "SetRenderState 22 3",
                           "SetTextureStageState 0 16 2",
                           "SetTextureStageState 0 17 2",
                           "SetRenderState 9 2",
                           "SetRenderState 156 1",
                           "SetRenderState 157 1",
                           "SetRenderState 160 1056964608",
                           "SetRenderState 158 1056964608",
                           "SetRenderState 159 1056964608",
                           "SetRenderState 27 1",
                           "SetRenderState 19 5",
                           "SetRenderState 20 6",
                           "SetTextureStageState 0 1 4",
                           "SetTextureStageState 1 3 1",
                           "SetTextureStageState 1 11 0",
                           "SetTransform 256",
                           "SetTransform 2",
                           "SetTransform 3"};
    size_t last = 0;
    // Only the relative order is held, so other calls may stand between two of these. The ASSERT
    // stops at a missing line, because its index, log.size(), would otherwise become last and make
    // the lines after it fail as well.
    for (const char* line : order) {
        size_t at = IndexOf(log, line);
        ASSERT_LT(at, log.size()) << line;
        EXPECT_GE(at, last) << line;
        last = at;
    }
}

TEST(EngineInit, AFailedDeviceSurfacesAtItsFirstUse) {
    TestGame t;
    t.graphics.fail = true;
    StartUp(t.g());
    // EngineInit has to return normally although no device could be made; the error waits for the
    // first use. FAIL returns from the test and does not throw, so the catch below sees only what
    // that use threw.
    EXPECT_NO_THROW(EngineInit(t.g(), 1024, 768));
    try {
        t.g().device().Clear(3, 0, 1.0f, 0);
        FAIL() << "no error";
    } catch (const FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("could not be created"), std::string::npos);
    }
}

TEST(Camera, ViewLooksAlongTheLookDeltaAndFarPlaneFollowsTheSteps) {
    TestGame t;
    Game& g = t.g();
    StartUp(g);
    EngineInit(g, 1024, 768);
    g.player.lookDeltaX = 1;
    g.player.lookDeltaZ = 0;
    UpdateViewMatrix(g);
    // The player starts at (0, 200, 0), so with a look delta of (1, 0) the point (100, 200, 0)
    // lies 100 units ahead at eye height, which in view space is x 0, y 0, z 100.
    Vector3 ahead = TransformCoord({100, 200, 0}, t.device().view);
    EXPECT_NEAR(ahead.x, 0, 1e-4);
    EXPECT_NEAR(ahead.y, 0, 1e-4);
    EXPECT_NEAR(ahead.z, 100, 1e-3);   // straight ahead, level
    EXPECT_EQ(g.player.lookHeightOffset, 0.0f);
    // The far plane lies 1800 units away for each step, up to a cap of 32767: 10 steps give 18000,
    // while 40 would give 72000 and stop at the cap.
    for (auto [steps, far] : {std::pair{1, 1800.0f}, {10, 18000.0f}, {40, 32767.0f}}) {
        Vector3 p = TransformCoord({0, 0, far}, ProjectionMatrix(static_cast<int16_t>(steps)));
        EXPECT_NEAR(p.z, 1.0f, 1e-4) << steps;
    }
}

// Offsets that wrap the 16-bit size (1024 + 32767 is -31745) or give no pixels are
// refused before a device is asked, naming the settings file and the line.
TEST(EngineInit, ImpossibleBackBufferSizesNameTheSettingsLine) {
    // Each row changes one offset, which settles the line the message must name. The last size,
    // 768 + 20000 = 20768, is positive and fits in 16 bits, yet it is refused as well, so there is
    // an upper limit too.
    const struct {
        int16_t widthOffset, heightOffset;
        std::string expected;
    } cases[] = {
        {32767, 0, "ImpGrafiche.txt line 1: widthOffset 32767 makes the back buffer -31745 pixels wide"},
        {-1024, 0, "ImpGrafiche.txt line 1: widthOffset -1024 makes the back buffer 0 pixels wide"},
        {0, 20000, "ImpGrafiche.txt line 2: heightOffset 20000 makes the back buffer 20768 pixels high"},
    };
    for (const auto& c : cases) {
        TestGame t;
        GameSettings s = DefaultGameSettings();
        s.widthOffset = c.widthOffset;
        s.heightOffset = c.heightOffset;
        WriteGameSettingsFile(GameSettingsPath(t.folder.path()), s);
        WriteKeyBindingsFile(KeyBindingsPath(t.folder.path()), DefaultKeyBindings());
        try {
            Inizio(t.g());
            // ADD_FAILURE notes the miss and carries on, so the device check below and the
            // remaining rows still run.
            ADD_FAILURE() << "no error for " << c.expected;
        } catch (const FatalError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
        EXPECT_EQ(t.graphics.last, nullptr) << "a device was asked for";
    }
}
