// The game waits while its window is away: focus loss and return driven through the
// real window's events, on the demo level, with sound and music on OpenAL's loopback
// device so the audio clock can be read exactly.
#include <SDL.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "platform/gfx/gl/gl_backend.h"
#include "platform/gfx/recording_device.h"
#include "platform/media/mpg123/mpg123_music.h"
#include "platform/sound/openal/al_sound.h"
#include "platform/sys/sdl/sdl_system.h"
#include "support/replay_folder.h"
#include "tools/replay/script.h"
#include "tools/replay/trace.h"

namespace {

constexpr int kFrames = 60;
constexpr int kAudioFrame = 882;      // 20 ms of stereo samples at 44,100 Hz
constexpr int kLoseFocusAfter = 30;   // frames run before the window goes away
constexpr int kWaitsAway = 3;

struct Outcome {
    std::vector<std::string> trace;       // one line a frame, with the frame's start time
    std::vector<int16_t> audio;           // what the frames mixed, 20 ms each
    std::vector<int16_t> audioAway;       // what was mixed while away
    std::vector<std::string> drawnAway;   // device calls from the focus loss to the return
    std::vector<int> cursorShownAway;
    int64_t framesAway = -1;
    Image before, during;   // the frame presented last, and the screen away
};

void PushWindowEvent(SDL_Window* window, Uint8 which) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window);
    e.window.event = which;
    SDL_PushEvent(&e);
}

// Plays kFrames frames of a short walk with shots; with `away`, the window loses the
// focus after kLoseFocusAfter frames and gets it back kWaitsAway waits later, while
// five seconds of the machine's time go by.
Outcome Play(SdlSystem& sys, const std::string& folder, bool away, GraphicsBackend* gl = nullptr) {
    Outcome out;
    ManualClock machine(0, 1);
    PausingClock clock(machine);
    RecordingBackend recording;
    GraphicsBackend& graphics = gl ? *gl : recording;
    AlOutput output(AlOutput::Kind::Loopback);
    OpenAlSoundBackend sound(output);
    Mpg123MusicBackend music(output);
    ScriptedInput input;
    std::string error;
    EXPECT_TRUE(
        LoadScript("0 down 200\n12 mouse 40 -10\n20 button 0 down\n22 button 0 up\n"
                   "33 button 0 down\n35 button 0 up\n40 up 200\n40 down 205\n",
                   input, error))
        << error;
    Platform platform;
    platform.paths = PortablePaths(folder);
    platform.clock = &clock;
    platform.system = &sys;
    platform.input = &input;
    platform.graphics = &graphics;
    platform.sound = &sound;
    platform.music = &music;
    auto g = std::make_unique<Game>(platform);
    g->random.Seed(7);
    g->options.waitWhileAway = true;
    std::vector<int16_t> block(2 * kAudioFrame);
    int waits = 0;
    bool watching = false;
    sys.SetPumpObserver([&] {
        if (sys.HasFocus()) {
            if (watching) out.before = g->device().ReadFrame();
            return;
        }
        // A focus change of the display's own (another test's window on the shared display,
        // before ours or after the focus was given back): hand it back at once.
        if (!watching || waits >= kWaitsAway) {
            PushWindowEvent(sys.Window(), SDL_WINDOWEVENT_FOCUS_GAINED);
            return;
        }
        machine.Advance(5000 / kWaitsAway);
        output.Render(block.data(), kAudioFrame);
        out.audioAway.insert(out.audioAway.end(), block.begin(), block.end());
        out.cursorShownAway.push_back(SDL_ShowCursor(SDL_QUERY));
        if (out.framesAway < 0) {
            out.framesAway = g->frame.frameNumber;
            out.during = g->device().ReadFrame();
        }
        EXPECT_EQ(g->frame.frameNumber, out.framesAway) << "a frame ran while away";
        if (++waits == kWaitsAway) PushWindowEvent(sys.Window(), SDL_WINDOWEVENT_FOCUS_GAINED);
    });
    try {
        StartUp(*g);
        while (!PollTimer1(*g)) machine.Spin();
        Inizio(*g);
        auto* device = gl ? nullptr : &static_cast<RecordingDevice&>(g->device());
        PrepareFrameLoop(*g);
        for (int frame = 0; frame < kFrames; ++frame) {
            input.BeginFrame(frame);
            if (away && frame == kLoseFocusAfter) {
                watching = true;
                PushWindowEvent(sys.Window(), SDL_WINDOWEVENT_FOCUS_LOST);
                if (device) device->ClearLog();
            }
            RunFrame(*g);
            if (away && frame == kLoseFocusAfter) {
                // The frame's own drawing ends at its Present; what follows was drawn away.
                if (device) {
                    auto firstAway = std::find(device->log.begin(), device->log.end(), "Present");
                    if (firstAway != device->log.end()) out.drawnAway.assign(firstAway + 1, device->log.end());
                }
                watching = false;
            }
            output.Render(block.data(), kAudioFrame);
            out.audio.insert(out.audio.end(), block.begin(), block.end());
            out.trace.push_back(TraceLine(*g, frame, frame == 0) + " start " +
                                std::to_string(g->frame.lastFrameTime));
        }
    } catch (const std::exception& e) { ADD_FAILURE() << e.what(); }
    sys.SetPumpObserver({});
    g.reset();   // the game's sources go before the device
    return out;
}

// The window's system for a run on the demo level; null, with why, where there is no
// demo content or no display.
std::unique_ptr<SdlSystem> DemoLevelSystem(std::string& skip) {
    if (!std::filesystem::exists(DistFolder() + "/Meshes/Tempio/Caverne.x")) {
        skip = "no demo content";
        return nullptr;
    }
    try {
        return std::make_unique<SdlSystem>();
    } catch (const SystemError& e) {
        skip = std::string("needs a display (") + e.what() + ")";
        return nullptr;
    }
}

}   // namespace

TEST(Away, FocusLossHoldsTheFrameTheClockAndTheSoundUntilTheWindowIsBack) {
    std::string skip;
    const std::unique_ptr<SdlSystem> sys = DemoLevelSystem(skip);
    if (!sys) GTEST_SKIP() << skip;
    sys->CreateRunWindow("away", 320, 240);
    ReplayFolder f;
    const Outcome straight = Play(*sys, f.dir.path(), false);
    const Outcome away = Play(*sys, f.dir.path(), true);

    // Frame for frame the same game, the same start times, the same music position.
    ASSERT_EQ(away.trace.size(), straight.trace.size());
    for (size_t i = 0; i < straight.trace.size(); ++i)
        ASSERT_EQ(away.trace[i], straight.trace[i]) << "frame " << i;
    // The same sound, once the stretch mixed while away is left out; and that is silence.
    EXPECT_EQ(away.audio, straight.audio);
    ASSERT_EQ(away.audioAway.size(), size_t(2 * kAudioFrame * kWaitsAway));
    EXPECT_TRUE(std::all_of(away.audioAway.begin(), away.audioAway.end(), [](int16_t s) { return s == 0; }));
    const auto loud = std::count_if(straight.audio.begin() + 2 * kAudioFrame * kLoseFocusAfter,
                                    straight.audio.begin() + 2 * kAudioFrame * (kLoseFocusAfter + 1),
                                    [](int16_t s) { return s != 0; });
    EXPECT_GT(loud, 0) << "the level is not silent where the window went away";
    EXPECT_EQ(away.framesAway, kLoseFocusAfter + 1);
    // The last picture stays (nothing cleared or drawn but the word) and is shown
    // again while away; the pointer is the desktop's until the window is back.
    ASSERT_FALSE(away.drawnAway.empty());
    EXPECT_EQ(std::count_if(away.drawnAway.begin(), away.drawnAway.end(),
                            [](const std::string& l) { return l.rfind("DrawText", 0) == 0; }),
              1);
    EXPECT_NE(std::find_if(away.drawnAway.begin(), away.drawnAway.end(),
                           [](const std::string& l) { return l.find("Pausa") != std::string::npos; }),
              away.drawnAway.end());
    EXPECT_EQ(
        std::count_if(away.drawnAway.begin(), away.drawnAway.end(),
                      [](const std::string& l) { return l.rfind("Clear", 0) == 0 || l.rfind("Draw", 0) == 0; }),
        1);
    EXPECT_GE(std::count(away.drawnAway.begin(), away.drawnAway.end(), "Present"), kWaitsAway);
    EXPECT_EQ(away.cursorShownAway, std::vector<int>(kWaitsAway, SDL_ENABLE));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST(Away, ThePictureStaysWithAWordOnIt) {
    std::string skip;
    const std::unique_ptr<SdlSystem> sys = DemoLevelSystem(skip);
    if (!sys) GTEST_SKIP() << skip;
    setenv("TARNIX_WINDOWED", "1", 0);
    sys->CreateRunWindow("away", 320, 240);
    ReplayFolder f;
    GlBackend gl(*sys);
    const Outcome away = Play(*sys, f.dir.path(), true, &gl);
    ASSERT_EQ(away.before.width, 1024);
    ASSERT_EQ(away.during.width, away.before.width);
    ASSERT_EQ(away.during.rgba.size(), away.before.rgba.size());
    // Only the word's pixels change, in the middle of the screen above the crosshair.
    int changed = 0, outside = 0;
    for (int y = 0; y < away.before.height; ++y)
        for (int x = 0; x < away.before.width; ++x) {
            const size_t i = 4 * (size_t(y) * size_t(away.before.width) + size_t(x));
            if (std::equal(&away.before.rgba[i], &away.before.rgba[i] + 3, &away.during.rgba[i])) continue;
            ++changed;
            if (x < 1024 / 3 || x > 2 * 1024 / 3 || y < 768 / 3 || y > 768 / 2) ++outside;
        }
    EXPECT_GT(changed, 100);
    EXPECT_EQ(outside, 0);
}

TEST(Away, ClosingTheWindowWhileAwayEndsTheGame) {
    HeadlessSystem sys;
    ManualClock machine(0, 1);
    PausingClock clock(machine);
    // A Game needs nothing loaded to wait: the frame only pumps and presents.
    RecordingBackend graphics;
    NullSoundBackend sound;
    NullMusicBackend music;
    Platform platform;
    platform.clock = &clock;
    platform.system = &sys;
    platform.graphics = &graphics;
    platform.sound = &sound;
    platform.music = &music;
    Game g(platform);
    g.options.waitWhileAway = true;
    g.engine.device = std::make_unique<RecordingDevice>();
    sys.focused = false;
    int pumps = 0;
    sys.onPump = [&] {
        EXPECT_TRUE(clock.Paused());
        EXPECT_TRUE(sound.paused);
        EXPECT_TRUE(music.paused);
        if (++pumps == 2) sys.closeRequested = true;
    };
    EXPECT_THROW(WaitWhileAway(g), ProgramEnded);
    EXPECT_TRUE(g.frame.ended);
    EXPECT_FALSE(clock.Paused()) << "the end screen waits on the clock";
    EXPECT_FALSE(sound.paused);
}
