// The SDL run window and message pump.
#include <SDL.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "gl/gl_test_support.h"
#include "platform/gfx/gl/gl_backend.h"
#include "platform/input/sdl/sdl_input.h"
#include "platform/sys/sdl/sdl_system.h"

namespace {

// Drives a real SdlSystem through its window, message pump, message box and program start, and
// checks what SdlInput makes of hand-made SDL events. Every test but the GL device one begins with
// NEED_DISPLAY, which calls MakeSystem and skips the test when construction throws SystemError.
// Events reach the input either straight through HandleEvent, or through SDL's queue, PumpMessages
// and the observers set on the system. The queue, the hints, relative mouse mode and the
// environment variables belong to the whole process, so what one test leaves there the next one
// finds.
std::unique_ptr<SdlSystem> MakeSystem(std::string* why) {
    OutsideLibraryAllocations quiet;
    try {
        return std::make_unique<SdlSystem>();
    } catch (const SystemError& e) {
        *why = e.what();
        return nullptr;
    }
}

}   // namespace

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and so has
// to expand in the test body. It declares both why and sys, so it fits once in a scope.
#define NEED_DISPLAY(sys)        \
    std::string why;             \
    auto sys = MakeSystem(&why); \
    if (!sys) GTEST_SKIP() << "needs a display (" << why << ")"

TEST(SdlSystem, RunWindowStartsHiddenWithItsCaption) {
    NEED_DISPLAY(sys);
    EXPECT_EQ(sys->WindowHandle(), nullptr);
    sys->CreateRunWindow("Morvane", 320, 240);
    auto* w = static_cast<SDL_Window*>(sys->WindowHandle());
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(w), "Morvane");
    EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL);
    sys->ShowWindow();
    EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
}

TEST(SdlSystem, PumpHandsEventsOnAndStopsAfterClose) {
    NEED_DISPLAY(sys);
    sys->CreateRunWindow("pump", 64, 64);
    std::vector<uint32_t> seen;
    sys->SetEventObserver([&](const SDL_Event& e) { seen.push_back(e.type); });
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&key);
    EXPECT_TRUE(sys->PumpMessages());
    // Searched for and not compared with the whole list, since opening the window may queue events
    // of its own.
    EXPECT_NE(std::find(seen.begin(), seen.end(), uint32_t(SDL_KEYDOWN)), seen.end());

    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(sys->Window());
    SDL_PushEvent(&close);
    EXPECT_FALSE(sys->PumpMessages());
    // No second close is pushed, so this false has to come from a request the system remembers.
    EXPECT_FALSE(sys->PumpMessages()) << "a close request stays";
}

TEST(SdlSystem, QuitEventEndsThePump) {
    NEED_DISPLAY(sys);
    sys->CreateRunWindow("quit", 64, 64);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(sys->PumpMessages());
}

TEST(SdlSystem, MessageBoxAlwaysWritesStderr) {
    NEED_DISPLAY(sys);
    setenv("TARNIX_NO_MESSAGEBOX", "1", 1);   // a box would wait for a click
    testing::internal::CaptureStderr();
    sys->MessageBox("Morvane", "cannot open \\Meshes\\Livello.x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Morvane: cannot open \\Meshes\\Livello.x\n");
}

TEST(SdlSystem, MessageBoxFallsBackWhereSdlCannotShowOne) {
    // SDL's offscreen driver with no display anywhere: SDL has no box to show.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // The test above sets this variable and leaves it set; in the same process it would still hold
    // here and keep the fallback from being called.
    unsetenv("TARNIX_NO_MESSAGEBOX");
    // Has to come before NEED_DISPLAY: SDL reads the driver's name when its video part starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    NEED_DISPLAY(sys);
    std::vector<std::string> shown;
    sys->SetMessageBoxFallback(
        [&](const std::string& title, const std::string& text) { shown.push_back(title + ": " + text); });
    testing::internal::CaptureStderr();
    sys->MessageBox("TarnixEngine", "no display device");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TarnixEngine: no display device\n");
    EXPECT_EQ(shown, std::vector<std::string>{"TarnixEngine: no display device"});

    setenv("TARNIX_NO_MESSAGEBOX", "1", 1);   // and never a box that would wait
    testing::internal::CaptureStderr();
    sys->MessageBox("TarnixEngine", "again");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TarnixEngine: again\n");
    // Still the one entry from the first call: the variable holds back the fallback too, while the
    // line on stderr is written all the same.
    EXPECT_EQ(shown.size(), 1u);
}

TEST(SdlSystem, StartProgramRunsOrFailsClearly) {
    NEED_DISPLAY(sys);
    EXPECT_NO_THROW(sys->StartProgram("/bin/true", true));
    try {
        sys->StartProgram("/nonexistent/Morvane", true);
        FAIL() << "no error";
    } catch (const SystemError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/Morvane"), std::string::npos);
    }
}

TEST(GlBackend, NoWindowIsAClearDeviceError) {
    HeadlessSystem headless;
    GlBackend backend(headless);
    PresentParameters pp;
    pp.backBufferWidth = 64;
    pp.backBufferHeight = 64;
    // The backend is built outside the try, so the DeviceError has to come from CreateDevice.
    try {
        backend.CreateDevice(pp, 0x20);
        FAIL() << "no error";
    } catch (const DeviceError& e) {
        EXPECT_NE(std::string(e.what()).find("no run window"), std::string::npos) << e.what();
    }
}

TEST(SdlSystem, LosingFocusFreesThePointerAndKeepsTheWindowUp) {
    NEED_DISPLAY(sys);
    // Alt-Tab away from full screen must not minimise the game's window.
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS), "0");
    sys->CreateRunWindow("focus", 64, 64);
    sys->ShowWindow();
    SdlInput input;
    ASSERT_TRUE(input.CreateMouse());
    if (!SDL_GetRelativeMouseMode()) GTEST_SKIP() << "this display gives no relative mouse mode";
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(sys->Window());
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // Handed over directly, without the queue: the real window keeps whatever focus it has, and
    // only the input is told of a loss.
    input.HandleEvent(e);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    EXPECT_FALSE(input.Focused());
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    input.HandleEvent(wheel);
    MouseState m;
    input.ReadMouse(m);
    EXPECT_EQ(m.z, 0);   // the wheel turned over another program
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    input.HandleEvent(e);
    EXPECT_TRUE(SDL_GetRelativeMouseMode());
    input.HandleEvent(wheel);
    input.ReadMouse(m);
    // One notch, wheel.y = 1, reads as 120. A result of 240 would mean the notch turned without
    // focus had been kept and added.
    EXPECT_EQ(m.z, 120);
    // Relative mode is SDL's own state and not the input object's, so it is switched off for the
    // tests that follow.
    SDL_SetRelativeMouseMode(SDL_FALSE);
}

TEST(SdlInput, APressLetGoBeforeTheReadCountsForTheNextFrame) {
    NEED_DISPLAY(sys);
    sys->CreateRunWindow("taps", 64, 64);
    SdlInput input;
    ASSERT_TRUE(input.CreateKeyboard());
    ASSERT_TRUE(input.CreateMouse());
    // Both observers are needed: this one tells the input that a pump is taking place, the next
    // hands it the events. A pump that brings no events must still end the taps of the one before,
    // as the third pump below checks.
    sys->SetPumpObserver([&] { input.StartPump(); });
    sys->SetEventObserver([&](const SDL_Event& e) { input.HandleEvent(e); });
    const Uint32 window = SDL_GetWindowID(sys->Window());
    // Only queues the event; the input sees nothing until PumpMessages runs. The state is set to
    // agree with the type, as in an event from SDL itself.
    auto key = [&](Uint32 type, SDL_Scancode code) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = window;
        e.key.keysym.scancode = code;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    };
    auto button = [&](Uint32 type, Uint8 which) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = window;
        e.button.button = which;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    };
    sys->PumpMessages();   // whatever the window's opening queued
    // Press and release are both queued before the pump, so the key is up again by the time it is
    // read. Reading only the present state would give 0 and lose the tap.
    key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    key(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE);
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE);
    sys->PumpMessages();   // the end of one frame: both taps happened within it

    KeyState keys{};
    MouseState mouse;
    for (int read = 0; read < 2; ++read) {   // the game reads the keys twice a frame
        input.ReadKeyboard(keys);
        // The slots do not follow SDL's scancodes: Escape is scancode 41 and lands in slot 1. The
        // second read must give 0x80 as well, so reading does not use up a tap.
        EXPECT_EQ(keys[1], 0x80) << "Escape, read " << read;
        EXPECT_EQ(keys[57], 0) << "space was not touched";
    }
    input.ReadMouse(mouse);
    EXPECT_EQ(mouse.buttons[0], 0x80);
    EXPECT_EQ(mouse.buttons[1], 0);
    // SDL numbers left 1 and middle 2, but they land in slots 0 and 2; taking one off SDL's number
    // would put the middle button in slot 1.
    EXPECT_EQ(mouse.buttons[2], 0x80);

    sys->PumpMessages();   // a frame later the taps are over
    input.ReadKeyboard(keys);
    input.ReadMouse(mouse);
    EXPECT_EQ(keys[1], 0);
    EXPECT_EQ(mouse.buttons[0], 0);
    EXPECT_EQ(mouse.buttons[2], 0);

    // Alt-Tab drops a tap: its release went to the other window.
    key(SDL_KEYDOWN, SDL_SCANCODE_P);
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.windowID = window;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // Queued after the press and so handled after it, within the same pump. No release is ever
    // sent for P.
    SDL_PushEvent(&lost);
    sys->PumpMessages();
    input.ReadKeyboard(keys);
    // Slot 25 is P. It must be neither held nor counted as a tap, although its press arrived in
    // this very pump.
    EXPECT_EQ(keys[25], 0);
    SDL_SetRelativeMouseMode(SDL_FALSE);
}
