// tarnix: the game program. Opens the run window, waits for its start timer,
// runs the start-up sequence and the frame loop until the game ends.
#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "game/frame/recorded_with.h"
#include "game/settings/dialogs/dialogs.h"
#include "platform/gfx/gl/gl_backend.h"
#include "platform/gfx/screenshot.h"
#include "platform/input/sdl/sdl_input.h"
#include "platform/media/mpg123/mpg123_music.h"
#include "platform/sound/openal/al_sound.h"
#include "platform/sys/output_file.h"
#include "platform/sys/paths.h"
#include "platform/sys/qt/qt_message_box.h"
#include "platform/sys/sdl/sdl_system.h"
#include "platform/sys/session_record.h"

static const char* kUsage =
    "usage: tarnix [--options] [--debug-keys] [--windowed] [--record FILE] [--data DIR] [--where]\n"
    "  --options      open the options dialog first\n"
    "  --debug-keys   enable the developer keys A, S, D and G\n"
    "  --windowed     play in a window instead of full screen (as TARNIX_WINDOWED=1)\n"
    "  --record FILE  write the session's input as a tarnix-replay script (a bare file\n"
    "                 name goes to Recordings/ in the folder of the player's files)\n"
    "  --data DIR     play the content (Meshes, Textures, Sounds) in DIR, names in any case\n"
    "  --where        print the folders in use: program, content, the player's files\n";

// The last frame's lines and the close; a failure only they find is told too.
static void FinishRecording(SessionRecorder* recorder, OutputFile& record,
                            const std::function<void(const std::string&)>& failed) {
    if (!record.IsOpen()) return;
    const bool toldAlready = recorder && recorder->failed();
    if (recorder) recorder->Finish();
    if (!record.Close() && !toldAlready && !(recorder && recorder->failed())) failed(record.why());
}

static const char* kNoDisplay =
    "no display: the game needs a graphical desktop (X11 or Wayland) and neither DISPLAY nor WAYLAND_DISPLAY is "
    "set";

int main(int argc, char** argv) {
    // The game says itself, once, when there is no sound device; OpenAL's own error
    // line would only repeat it (a user's own setting wins). Set before any thread runs.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    bool debugKeys = false, options = false, where = false;
    std::string recordPath, dataFolder;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--debug-keys") debugKeys = true;
        else if (a == "--options") options = true;
        else if (a == "--windowed") setenv("TARNIX_WINDOWED", "1", 1);
        else if (a == "--record") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tarnix: --record needs a file\n%s", kUsage);
                return 2;
            }
            recordPath = argv[++i];
        } else if (a == "--data") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tarnix: --data needs a folder\n%s", kUsage);
                return 2;
            }
            dataFolder = argv[++i];
        } else if (a == "--where") where = true;
        else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "tarnix: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    GamePaths paths;
    try {
        paths = ChooseGamePaths(ProgramFolder(), !where, dataFolder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnix: %s\n", e.what());
        return 1;
    }
    if (where) {
        std::fputs(DescribeGamePaths(paths).c_str(), stdout);
        return 0;
    }
    if (options) {
        // The dialogs come first and are gone before the game window opens.
        DialogOutcome outcome = RunSettingsDialogs(paths.playerFolder);
        if (outcome == DialogOutcome::Closed) return 0;
        if (outcome == DialogOutcome::Failed) return 1;
    }

    // Said before SDL looks for a display, which prints its own lines about what it
    // could not find.
    const auto unset = [](const char* name) {
        const char* v = std::getenv(name);
        return !v || !*v;
    };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("SDL_VIDEODRIVER")) {
        std::fprintf(stderr, "tarnix: %s\n", kNoDisplay);
        return 1;
    }
    SystemClock realClock;
    // The time the window is away does not count (see WaitWhileAway).
    PausingClock clock(realClock);
    std::unique_ptr<SdlSystem> system;
    try {
        system = std::make_unique<SdlSystem>();
        // Without a display SDL falls back to drivers that show nothing; a player
        // would see a game running invisibly. Only an explicit choice gets them.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && !std::getenv("SDL_VIDEODRIVER") &&
            (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
            throw SystemError(kNoDisplay);
    } catch (const std::exception& e) {
        // No display to show a box on: stderr is all there is.
        std::fprintf(stderr, "tarnix: cannot open the run window: %s\n", e.what());
        return 1;
    }
    system->SetMessageBoxFallback(
        [](const std::string& title, const std::string& text) { ShowQtMessageBox(title, text); });
    try {
        system->CreateRunWindow("TarnixEngine - Run", 312, 213);
    } catch (const std::exception& e) {
        system->MessageBox("TarnixEngine", std::string("cannot open the run window: ") + e.what());
        return 1;
    }
    // A recording that cannot be written is no reason to stop the game: the player
    // is told at once, in a box, and plays on unrecorded.
    OutputFile record;
    std::string recordNotice;
    auto recordFailed = [&](const std::string& why) {
        recordNotice =
            "Cannot write the recording " + recordPath + ": " + why + ". The game goes on without recording.";
    };
    auto tellRecordNotice = [&] {
        if (recordNotice.empty()) return;
        // The box needs the pointer: the game's hold on it is let go while it shows.
        // Focus events that the box causes come after, and have the last word.
        const bool relative = MessageBoxesWanted() && SDL_GetRelativeMouseMode() == SDL_TRUE;
        if (relative) SDL_SetRelativeMouseMode(SDL_FALSE);
        system->ShowCursor(true);
        system->MessageBox("TarnixEngine", recordNotice);
        system->ShowCursor(false);
        if (relative) {
            SDL_SetRelativeMouseMode(SDL_TRUE);
            SDL_GetRelativeMouseState(nullptr, nullptr);   // the motion made in the box is not the game's
        }
        recordNotice.clear();
    };
    if (!recordPath.empty()) {
        recordPath = PlayerFileForName(paths, "\\Recordings", recordPath);
        if (record.Open(recordPath)) {
            std::fprintf(stderr, "tarnix: recording the session to %s\n", recordPath.c_str());
        } else {
            recordFailed(record.why());
            system->MessageBox("TarnixEngine", recordNotice);
            recordNotice.clear();
        }
    }
    GlBackend graphics(*system);
    SdlInput input;
    input.StartPads();   // without them the game plays on keyboard and mouse
    // The default sound device, opened when the game first asks for sound.
    AlOutput audio(AlOutput::Kind::Device);
    OpenAlSoundBackend sound(audio);
    Mpg123MusicBackend music(audio);

    Platform platform;
    platform.paths = paths;
    platform.clock = &clock;
    platform.system = system.get();
    platform.input = &input;
    // Kept below 2^63 so it can also be given to tarnix-replay --seed.
    const uint64_t seed = static_cast<uint64_t>(SDL_GetPerformanceCounter()) & 0x7FFFFFFFFFFFFFFFull;
    platform.graphics = &graphics;
    platform.sound = &sound;
    platform.music = &music;

    Game g(platform);
    g.options.debugKeys = debugKeys;
    // A test that plays the game on a display shared with others cannot keep the focus.
    const char* keepPlaying = std::getenv("TARNIX_KEEP_PLAYING");
    g.options.waitWhileAway = !(keepPlaying && *keepPlaying && std::strcmp(keepPlaying, "0") != 0);
    g.random.Seed(seed);
    std::unique_ptr<SessionRecorder> recorder;
    if (record.IsOpen()) {
        recorder = std::make_unique<SessionRecorder>(input, clock, record, seed, &g.frame.frameNumber);
        recorder->SetFailureHandler(recordFailed);
        platform.input = &recorder->input();
        platform.clock = &recorder->clock();
        platform.music = &recorder->music(music);
    }
    const std::string screenshots = g.PlayerPath("\\Screenshots");
    bool playing = false;
    // Told between frames, never from inside one of the recorder's reads.
    system->SetPumpObserver([&] {
        input.StartPump();
        tellRecordNotice();
    });
    system->SetEventObserver([&](const SDL_Event& e) {
        input.HandleEvent(e);
        // F12 pictures the frame just presented: the pump runs after Present.
        if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_F12 && !e.key.repeat && playing) {
            try {
                std::fprintf(stderr, "tarnix: screenshot %s\n",
                             SaveScreenshot(g.device().ReadFrame(), screenshots).c_str());
            } catch (const std::exception& ex) { std::fprintf(stderr, "tarnix: no screenshot: %s\n", ex.what()); }
        }
    });
    try {
        StartUp(g);
        // The window system runs until the one-shot timer starts the game.
        for (;;) {
            if (!system->PumpMessages()) return 0;
            if (PollTimer1(g)) break;
            SDL_Delay(5);
        }
        Inizio(g);
        playing = true;
        if (recorder) recorder->Start();
        PrepareFrameLoop(g);
        // What it was played with goes in once the music, the last of the content, is open.
        if (recorder) recorder->WriteLines(RecordedWithLines(g));
        for (;;) RunFrame(g);
    } catch (const ProgramEnded&) {
    } catch (const std::exception& e) {
        FinishRecording(recorder.get(), record, recordFailed);
        system->ShowCursor(true);
        if (!recordNotice.empty()) system->MessageBox("TarnixEngine", recordNotice);
        system->MessageBox("TarnixEngine", e.what());
        return 1;
    }
    FinishRecording(recorder.get(), record, recordFailed);
    if (!recordNotice.empty()) {
        system->ShowCursor(true);
        system->MessageBox("TarnixEngine", recordNotice);
    }
    return 0;
}
