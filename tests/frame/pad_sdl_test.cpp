// A game controller through SDL's own game-controller layer: SDL's virtual joystick
// stands in for a pad, plugged in, played, unplugged and plugged in again during a run
// on the demo level; `--record` writes it down and tarnix-replay plays it back.
#include <SDL.h>
#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <map>
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "platform/input/sdl/sdl_input.h"
#include "platform/media/mpg123/mpg123_music.h"
#include "platform/sys/output_file.h"
#include "platform/sys/session_record.h"
#include "support/replay_folder.h"
#include "support/text_lines.h"
#include "tools/replay/script.h"
#include "tools/replay/trace.h"

namespace {

// Shared by both runs and the replay, whose traces are compared line by line. It leaves a dozen
// frames after the last input, at frames 62 and 63.
constexpr int kFrames = 75;

// Owns one SDL virtual joystick at a time. Axis and Button need a successful Plug first, and after
// Unplug the pad can be plugged in again as a new device, which no longer has the values set on
// the old one.
class VirtualPad {
public:
    bool Plug() {
        SDL_VirtualJoystickDesc d;
        // The description also has fields, callbacks among them, that are not filled in here; they
        // must be zero and not whatever was on the stack.
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "virtual pad";
        // A negative index means the attach failed. It is kept for Unplug, since SDL detaches by
        // device index and not by the open handle.
        index_ = SDL_JoystickAttachVirtualEx(&d);
        joystick_ = index_ >= 0 ? SDL_JoystickOpen(index_) : nullptr;
        return joystick_ != nullptr;
    }
    void Unplug() {
        SDL_JoystickClose(joystick_);
        // Marks the pad as unplugged, so the destructor does not close and detach it a second
        // time.
        joystick_ = nullptr;
        SDL_JoystickDetachVirtual(index_);
    }
    // SDL only stores the value here; it takes effect and makes an event at the next joystick
    // update, which polling for events also does.
    void Axis(SDL_GameControllerAxis a, int16_t v) { SDL_JoystickSetVirtualAxis(joystick_, a, v); }
    void Button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
    }
    ~VirtualPad() {
        if (joystick_) Unplug();
    }

private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

// What the hands do before each frame, on the pad; and the same on keys and mouse.
std::map<int, std::function<void(VirtualPad&)>> PadHands() {
    // The keys are frame numbers. A value stays until a later entry changes it, so the stick
    // pushed at frame 0 is held until the pad goes at 45, and nothing lets go of it before that.
    return {
        {0, [](VirtualPad& p) { p.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768); }},    // run forward
        {10, [](VirtualPad& p) { p.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767); }},   // turn right for ten frames
        {20, [](VirtualPad& p) { p.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 0); }},
        {25, [](VirtualPad& p) { p.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767); }},   // fire
        {28, [](VirtualPad& p) { p.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0); }},
        {32, [](VirtualPad& p) { p.Button(SDL_CONTROLLER_BUTTON_A, true); }},   // jump
        {33, [](VirtualPad& p) { p.Button(SDL_CONTROLLER_BUTTON_A, false); }},
        {40, [](VirtualPad& p) { p.Button(SDL_CONTROLLER_BUTTON_Y, true); }},   // the Thompson
        {42, [](VirtualPad& p) { p.Button(SDL_CONTROLLER_BUTTON_Y, false); }},
        {45, [](VirtualPad& p) { p.Unplug(); }},   // with the stick held forward
        {55,
         [](VirtualPad& p) {
             // An ASSERT returns from this function only, so a failed plug skips the stick but
             // does not stop the run; the test sees the recorded failure afterwards.
             ASSERT_TRUE(p.Plug());
             p.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
         }},
        {62,
         [](VirtualPad& p) {   // a pull and release between two frames still fires
             p.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
             // Makes SDL take in the pull. Without this update the release on the next line would
             // overwrite it and no event would tell of the shot.
             SDL_JoystickUpdate();
             p.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
         }},
    };
}
// The pad's timetable written as script lines of frame, command and values. A held stick turns the
// view in each frame, but a mouse move counts for one frame, so the turn takes ten lines of 12,
// frames 10 to 19. Unplugging has no key of its own and becomes the release of key 200 at frame
// 45. The shot at 62 is let go at 63.
const char* kKeyHands =
    "0 down 200\n"
    "10 mouse 12 0\n11 mouse 12 0\n12 mouse 12 0\n13 mouse 12 0\n14 mouse 12 0\n"
    "15 mouse 12 0\n16 mouse 12 0\n17 mouse 12 0\n18 mouse 12 0\n19 mouse 12 0\n"
    "25 button 0 down\n28 button 0 up\n32 down 157\n33 up 157\n40 down 4\n42 up 4\n"
    "45 up 200\n55 down 200\n62 button 0 down\n63 button 0 up\n";

// The game on the demo level as tarnix-replay runs it, with `input` for its hands,
// `pump` for the window's pump at the end of each frame, and recorded into `record`.
std::vector<std::string> Play(const std::string& folder, Input& input, const std::function<void(Game&)>& pump,
                              const std::function<void(Game&)>& beforeFrame, OutputFile* record = nullptr) {
    ManualClock clock(0, 1);
    HeadlessSystem system;
    RecordingBackend graphics;
    graphics.keepLog = false;
    SilentMusicBackend music;
    NullSoundBackend sound;
    Platform platform;
    platform.paths = PortablePaths(folder);
    platform.clock = &clock;
    platform.system = &system;
    platform.input = &input;
    platform.graphics = &graphics;
    platform.sound = &sound;
    platform.music = &music;
    Game g(platform);
    // Each run starts from the same seed, since one different random number would make the traces
    // differ.
    g.random.Seed(1);
    std::unique_ptr<SessionRecorder> rec;
    if (record) {
        // The recorder reads the game's frame counter, so it is made after the game, and it wraps
        // the input and the clock before StartUp runs. Declared after g, it is also destroyed
        // before the counter it points to.
        rec = std::make_unique<SessionRecorder>(input, clock, *record, 1, &g.frame.frameNumber);
        platform.input = &rec->input();
        platform.clock = &rec->clock();
    }
    system.onPump = [&] { pump(g); };
    std::vector<std::string> trace;
    StartUp(g);
    while (!PollTimer1(g)) clock.Spin();
    // The timer has done its work of holding back Inizio until half a second has passed on the
    // manual clock.
    g.frame.timer1Enabled = false;
    Inizio(g);
    // Recording starts once start-up is over but before the first pump, so the input for frame 0
    // is included.
    if (rec) rec->Start();
    PrepareFrameLoop(g);
    system.PumpMessages();   // the pads plugged in before the first frame
    for (int frame = 0; frame < kFrames; ++frame) {
        beforeFrame(g);
        RunFrame(g);
        // Moves the music on by the 20 ms that a frame lasts.
        music.Advance(0.02);
        trace.push_back(TraceLine(g, frame, frame == 0));
    }
    if (rec) rec->Finish();
    return trace;
}

}   // namespace

TEST(PadSdl, AVirtualPadPlaysAsTheKeysAndMouseAndARecordingReplaysIt) {
    if (!std::filesystem::exists(DistFolder() + "/Meshes/Tempio/Caverne.x")) GTEST_SKIP() << "no demo content";
    SdlInput sdl;
    // Comes before a pad is plugged in, as it shows whether SDL can handle game controllers here
    // at all.
    if (!sdl.StartPads()) GTEST_SKIP() << "SDL has no game controllers here";
    ReplayFolder f;

    ScriptedInput keys;
    std::string error;
    ASSERT_TRUE(LoadScript(kKeyHands, keys, error)) << error;
    // The reference run. It needs no pump, because the script is moved to the current frame just
    // before each RunFrame.
    const std::vector<std::string> byKeys = Play(
        f.dir.path(), keys, [](Game&) {},
        [&](Game& g) { keys.BeginFrame(static_cast<int>(g.frame.frameNumber)); });

    VirtualPad pad;
    ASSERT_TRUE(pad.Plug());
    const auto hands = PadHands();
    std::vector<bool> hadPad;
    const std::string recording = f.dir.path() + "/pad-session.txt";
    OutputFile out;
    ASSERT_TRUE(out.Open(recording)) << out.why();
    // Before a frame's pump: what the hands do for the frame after it, then the events.
    auto pump = [&](Game& g) {
        // The hands move first and the events are drained after, so a change made for a frame
        // reaches the input before that frame runs and not one frame late.
        if (auto it = hands.find(static_cast<int>(g.frame.frameNumber)); it != hands.end()) it->second(pad);
        sdl.StartPump();
        SDL_Event e;
        while (SDL_PollEvent(&e)) sdl.HandleEvent(e);
    };
    const std::vector<std::string> byPad = Play(
        f.dir.path(), sdl, pump, [&](Game&) { hadPad.push_back(sdl.HasPad()); }, &out);
    // Closed before the file is read and replayed, so everything written is on disk; a failed
    // write shows up here too.
    ASSERT_TRUE(out.Close()) << out.why();

    ASSERT_EQ(byPad.size(), byKeys.size());
    // Stops at the first frame that differs, since the frames after it would mostly differ as a
    // result.
    for (size_t i = 0; i < byKeys.size(); ++i) ASSERT_EQ(byPad[i], byKeys[i]) << "frame " << i;
    EXPECT_TRUE(hadPad[0]);
    // Frame 50 lies between the unplugging at 45 and the new plug at 55.
    EXPECT_FALSE(hadPad[50]) << "unplugged";
    EXPECT_TRUE(hadPad[60]) << "plugged in again";
    // The run did what its hands asked: walked, turned, fired both weapons, jumped.
    EXPECT_NE(byPad[40].find("\"jumping\":true"), std::string::npos);
    EXPECT_NE(byPad[44].find("\"primaryWeapon\":2"), std::string::npos);

    const std::string recorded = f.dir.Read("pad-session.txt");
    // The recording holds the pad's own commands and not keys. At frame 45 it has a line that puts
    // the stick back to 0, although no hand moved it, because otherwise a replay would go on
    // running forward.
    EXPECT_NE(recorded.find("0 padaxis lefty -32768\n"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("32 padbutton a down\n"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("45 padaxis lefty 0\n"), std::string::npos) << "unplugged, the pad is at rest";
    std::string output;
    const std::string trace = f.dir.path() + "/replayed.jsonl";
    ASSERT_EQ(
        f.Run("--script " + recording + " --frames " + std::to_string(kFrames) + " --trace " + trace, output), 0)
        << output;
    // The third run has neither SDL nor a pad, only the recorded script, and must still give the
    // pad run's trace line for line.
    EXPECT_EQ(Lines(f.dir.Read("replayed.jsonl")), byPad);
}

TEST(PadSdl, PadCommandsAreCheckedLikeTheOthers) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"3 padaxis leftz 4",
         "padaxis takes an axis (leftx lefty rightx righty lefttrigger righttrigger) and a value"},
        {"3 padaxis leftx",
         "padaxis takes an axis (leftx lefty rightx righty lefttrigger righttrigger) and a value"},
        {"3 padaxis leftx 40000", "\"40000\" is not an axis value -32768..32767"},
        {"3 padbutton a",
         "padbutton takes a button (a b x y back guide start leftstick rightstick leftshoulder "
         "rightshoulder dpup dpdown dpleft dpright) and down or up"},
        {"3 padbutton z down",
         "padbutton takes a button (a b x y back guide start leftstick rightstick leftshoulder "
         "rightshoulder dpup dpdown dpleft dpright) and down or up"},
    };
    for (const Case& c : cases) {
        ScriptedInput input;
        std::string error;
        EXPECT_FALSE(LoadScript(std::string("1 down 200\n") + c.line + "\n", input, error)) << c.line;
        EXPECT_EQ(error, std::string("script line 2: ") + c.error) << c.line;
    }
    ScriptedInput input;
    std::string error;
    // Two commands share frame 2, and both must be in force after a single BeginFrame.
    ASSERT_TRUE(LoadScript("2 padaxis righttrigger 32767\n2 padbutton dpleft down\n4 padbutton dpleft up\n", input,
                           error));
    PadState pad;
    input.BeginFrame(2);
    input.ReadPad(pad);
    EXPECT_EQ(pad.axes[PadAxis::RightTrigger], 32767);
    EXPECT_EQ(pad.buttons[PadButton::DpadLeft], 0x80);
    // Goes from frame 2 straight to 4, where the script lets go of the button but says nothing
    // about the trigger.
    input.BeginFrame(4);
    input.ReadPad(pad);
    EXPECT_EQ(pad.buttons[PadButton::DpadLeft], 0);
    EXPECT_EQ(pad.axes[PadAxis::RightTrigger], 32767) << "an axis stays where it was put";
}
