// A real game on the demo content, in-process on the test backends, in a program
// folder of its own (the content linked in, its own Save/), started as the runner
// starts it and driven frame by frame.
#pragma once
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <string>
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "game/save/quick_save.h"
#include "support/replay_folder.h"

struct SaveTest : ::testing::Test {
    ReplayFolder folder;
    TestGame t;
    int frame = 0;

    void SetUp() override {
        if (!std::filesystem::exists(DistFolder() + "/Meshes/Enemy/Uriel.avf")) GTEST_SKIP() << "no demo content";
        t.graphics.keepLog = false;
        t.platform.paths = PortablePaths(folder.dir.path());
        t.game = std::make_unique<Game>(t.platform);
    }
    // Start-up after the test has put its settings files in place.
    void Start() {
        StartUp(g());
        Inizio(g());
        PrepareFrameLoop(g());
    }
    Game& g() { return t.g(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            t.input.BeginFrame(frame++);
            RunFrame(g());
        }
    }
    // A state worth saving: walked into the gallery, turned, fired, the Thompson in hand.
    void PlayABit() {
        t.input.KeyDown(frame + 1, 200);
        t.input.Mouse(frame + 10, 40, -20, 0);
        t.input.Button(frame + 20, 0, true);
        t.input.Button(frame + 24, 0, false);
        t.input.KeyDown(frame + 30, 4);
        t.input.KeyUp(frame + 32, 4);
        t.input.KeyUp(frame + 60, 200);
        Frames(62);
    }
    std::string SavePath() const { return QuickSavePath(t.platform); }
};
