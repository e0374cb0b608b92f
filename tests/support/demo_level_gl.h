// The real game started on the demo content of the built program folder, drawing on the
// GL device of GlTest's window: for tests that look at frames of the level as rendered.
#pragma once
#include <gtest/gtest.h>
#include <memory>
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "gl/gl_test_support.h"
#include "platform/input/input.h"
#include "platform/media/music.h"
#include "platform/sound/sound.h"
#include "platform/sys/clock.h"
#include "support/test_game.h"

struct DemoLevelGlTest : GlTest {
    ManualClock clock{0, 1};
    ScriptedInput input;
    NullMusicBackend music;
    NullSoundBackend sound;
    Platform platform;
    std::unique_ptr<GlBackend> graphics;
    std::unique_ptr<Game> game;

    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        if (DistFolder().empty()) GTEST_SKIP() << "needs the built program folder";
        dev.reset();   // the game makes its own
        graphics = std::make_unique<GlBackend>(*system_);
        platform.paths = PortablePaths(DistFolder());
        platform.clock = &clock;
        platform.system = system_;
        platform.input = &input;
        platform.graphics = graphics.get();
        platform.sound = &sound;
        platform.music = &music;
        game = std::make_unique<Game>(platform);
        OutsideLibraryAllocations quiet;
        StartUp(*game);
        Inizio(*game);
        PrepareFrameLoop(*game);
    }
    void TearDown() override {
        game.reset();
        graphics.reset();
    }
};
