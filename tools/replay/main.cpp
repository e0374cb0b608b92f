// tarnix-replay: runs the real game code on a virtual clock (exactly 20 ms per
// frame), with input from a script, and writes the state after every frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "game/save/quick_save.h"
#include "platform/gfx/recording_device.h"
#include "platform/gfx/screenshot.h"
#include "platform/media/mpg123/mpg123_music.h"
#include "platform/sound/openal/al_sound.h"
#include "platform/sys/content_lookup.h"
#include "platform/sys/files.h"
#include "platform/sys/output_file.h"
#include "platform/sys/paths.h"
#include "platform/sys/session_record.h"
#include "tools/replay/frame_times.h"
#include "tools/replay/script.h"
#include "tools/replay/trace.h"
#include "tools/replay/wave_recorder.h"
#if __has_include("platform/gfx/gl/gl_backend.h")
#include "platform/gfx/gl/gl_backend.h"
#include "platform/sys/sdl/sdl_system.h"
#define TARNIX_HAVE_GL 1
#endif

namespace {
struct Args {
    std::string data, script, trace, render = "none", audio = "none";
    long frames = 0;   // 0: until the game ends
    std::vector<std::pair<long, std::string>> screenshots;
    std::string load;                                  // --load: start from this save
    std::vector<std::pair<long, std::string>> saves;   // --save-at: after these frames
    int width = 0, height = 0;                         // 0: from the settings
    unsigned long long seed = 1;
    bool seedGiven = false;
    bool timedemo = false, debugKeys = false, where = false;
    bool strict = false;      // a recording made with other settings or content is an error
    std::string frameTimes;   // --timedemo-csv: each frame's work time
};

const char* kUsage =
    "usage: tarnix-replay [--data DIR] [--script FILE] [--frames N] [--trace FILE]\n"
    "                     [--render none|gl] [--screenshot FRAME:FILE.png]... [--size WxH]\n"
    "                     [--audio none|wave:FILE.wav] [--seed S] [--timedemo] [--debug-keys]\n"
    "                     [--timedemo-csv FILE.csv] [--where] [--load FILE.sav] [--save-at FRAME:FILE.sav]...\n"
    "                     [--strict]\n"
    "  a screenshot's bare file name goes to Screenshots/ in the folder of the player's files\n"
    "  --strict: refuse a recording made with other settings or content (else a warning)\n";

[[noreturn]] void UsageError(const std::string& why) {
    std::fprintf(stderr, "tarnix-replay: %s\n%s", why.c_str(), kUsage);
    std::exit(2);
}

long ParseLong(const std::string& s, const char* what) {
    try {
        size_t used = 0;
        long v = std::stol(s, &used);
        if (used == s.size() && v >= 0) return v;
    } catch (const std::exception&) {}
    UsageError(std::string(what) + " must be a whole number, not \"" + s + "\"");
}

Args ParseArgs(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        std::string o = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) UsageError(o + " needs a value");
            return argv[++i];
        };
        if (o == "--data") {
            a.data = value();
            if (a.data.empty())
                UsageError("--data needs a folder (an empty name would quietly mean the program's own)");
        } else if (o == "--script") a.script = value();
        else if (o == "--frames") a.frames = ParseLong(value(), "--frames");
        else if (o == "--trace") a.trace = value();
        else if (o == "--render") {
            a.render = value();
            if (a.render != "none" && a.render != "gl") UsageError("--render takes none or gl");
        } else if (o == "--screenshot") {
            std::string v = value();
            auto colon = v.find(':');
            if (colon == std::string::npos) UsageError("--screenshot takes FRAME:FILE.png");
            a.screenshots.push_back({ParseLong(v.substr(0, colon), "the screenshot frame"), v.substr(colon + 1)});
        } else if (o == "--load") {
            a.load = value();
        } else if (o == "--save-at") {
            std::string v = value();
            auto colon = v.find(':');
            if (colon == std::string::npos) UsageError("--save-at takes FRAME:FILE.sav");
            a.saves.push_back({ParseLong(v.substr(0, colon), "the save frame"), v.substr(colon + 1)});
        } else if (o == "--size") {
            std::string v = value();
            auto x = v.find('x');
            if (x == std::string::npos) UsageError("--size takes WxH");
            const long w = ParseLong(v.substr(0, x), "the width"), h = ParseLong(v.substr(x + 1), "the height");
            if (w < 1 || h < 1 || w > kMaxBackBufferSide || h > kMaxBackBufferSide)
                UsageError("--size " + v + ": each side must be 1 to " + std::to_string(kMaxBackBufferSide));
            a.width = static_cast<int>(w);
            a.height = static_cast<int>(h);
        } else if (o == "--audio") {
            a.audio = value();
            if (a.audio != "none" && a.audio.rfind("wave:", 0) != 0)
                UsageError("--audio takes none or wave:FILE.wav");
        } else if (o == "--seed") {
            a.seed = static_cast<unsigned long long>(ParseLong(value(), "--seed"));
            a.seedGiven = true;
        } else if (o == "--timedemo") a.timedemo = true;
        else if (o == "--timedemo-csv") {
            a.frameTimes = value();
            a.timedemo = true;
        } else if (o == "--debug-keys") a.debugKeys = true;
        else if (o == "--strict") a.strict = true;
        else if (o == "--where") a.where = true;
        else if (o == "--help" || o == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else UsageError("unknown option " + o);
    }
    // What the options ask for together, refused before anything is opened or written.
    for (const auto& [frame, file] : a.screenshots) {
        if (a.render != "gl") UsageError("--screenshot needs --render gl: the recording device draws no pictures");
        if (a.frames > 0 && frame >= a.frames)
            UsageError("--screenshot frame " + std::to_string(frame) + " is past the run's end (--frames " +
                       std::to_string(a.frames) + " runs frames 0 to " + std::to_string(a.frames - 1) + ")");
    }
    // The game writes its settings files into the folder it runs from; a folder
    // that is no program folder must not get them.
    if (!a.data.empty())
        for (const char* sub : {"Meshes", "Textures"})
            if (!HoldsFolderIgnoringCase(a.data, sub))
                UsageError("--data " + a.data + " holds no game data (no " + sub +
                           " folder); nothing was written there");
    return a;
}

// Why the picture could not be saved, or "" when it was. A picture cut short is
// removed: it would open as a damaged file, or worse, as half a frame.
std::string SavePng(const Image& img, const std::string& path) {
    const std::vector<uint8_t> png = EncodePng(img);
    if (png.empty()) return "the device gave no picture";
    OutputFile f;
    if (f.Open(path) && f.Write(png.data(), png.size()) && f.Close()) return "";
    f.Discard();
    return f.why();
}

// Closes a file the run wrote; if any of it failed, says so, removes it and
// returns false.
bool CloseOutput(OutputFile& f, const std::string& what) {
    if (!f.IsOpen() || f.Close()) return true;
    std::fprintf(stderr, "tarnix-replay: cannot write %s %s: %s\n", what.c_str(), f.path().c_str(),
                 f.why().c_str());
    f.Discard();
    return false;
}

// The runner's window system: the real one (when rendering for real) for the
// window and its events, but it never starts a program or waits on a message box.
class RunnerSystem : public System {
public:
    explicit RunnerSystem(System* window) : window_(window) {}
    void CreateRunWindow(const std::string& caption, int w, int h) override {
        if (window_) window_->CreateRunWindow(caption, w, h);
    }
    void ShowWindow() override {
        if (window_) window_->ShowWindow();
    }
    void* WindowHandle() override { return window_ ? window_->WindowHandle() : nullptr; }
    bool PumpMessages() override { return window_ ? window_->PumpMessages() : true; }
    void ShowCursor(bool show) override {
        if (window_) window_->ShowCursor(show);
    }
    void MessageBox(const std::string& title, const std::string& text) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
    void StartProgram(const std::string&, bool) override {}   // recorded in the trace only
private:
    System* window_;
};

}   // namespace

int main(int argc, char** argv) {
    Args args = ParseArgs(argc, argv);
    // --data names a whole program folder, its settings included; without it the runner
    // makes the game's own choice, so an installed runner writes only the player's folder.
    // Libraries are opened by absolute path inside the program folder.
    GamePaths paths;
    if (args.data.empty()) {
        try {
            paths = ChooseGamePaths(ProgramFolder(), !args.where);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tarnix-replay: %s\n", e.what());
            return 1;
        }
    } else {
        std::string folder = std::filesystem::absolute(args.data).lexically_normal().string();
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        paths = PortablePaths(folder);
        paths.contentFrom = paths.playerFrom = "--data";
    }
    if (args.where) {
        std::fputs(DescribeGamePaths(paths).c_str(), stdout);
        return 0;
    }
    for (auto& shot : args.screenshots) {
        const std::string given = shot.second;
        shot.second = PlayerFileForName(paths, "\\Screenshots", given);
        if (shot.second != given)
            std::fprintf(stderr, "tarnix-replay: frame %ld goes to %s\n", shot.first, shot.second.c_str());
    }

    ScriptedInput input;
    ScriptSession session;
    if (!args.script.empty()) {
        std::string text, error;
        const FileReadResult read = ReadRegularFile(args.script, text);
        if (!read.ok) UsageError("cannot read the script " + args.script + ": " + read.why);
        if (!LoadScript(text, input, error, &session)) {
            std::fprintf(stderr, "tarnix-replay: %s: %s\n", args.script.c_str(), error.c_str());
            return 2;
        }
    }
    OutputFile trace;
    if (!args.trace.empty() && !trace.Open(args.trace))
        UsageError("cannot write the trace " + args.trace + ": " + trace.why());
    // Written as the run goes, like the trace, so a long run holds no list of frames.
    OutputFile frameTimes;
    if (!args.frameTimes.empty()) {
        if (!frameTimes.Open(args.frameTimes))
            UsageError("cannot write " + args.frameTimes + ": " + frameTimes.why());
        frameTimes.Write("frame,work_ms\n");
    }

    ManualClock clock(0, 1);
    RunnerSystem headless(nullptr);
    RecordingBackend recording;
    recording.keepLog = false;   // a run may be long; the trace is its record
    SilentMusicBackend music;    // the file's length, a position that follows the frames
    NullSoundBackend sound;
    // Only a recording asked for opens any sound device: a loopback one.
    std::unique_ptr<AlOutput> loopback;
    std::unique_ptr<OpenAlSoundBackend> alSound;
    std::unique_ptr<Mpg123MusicBackend> mp3Music;
    std::unique_ptr<WaveRecorder> recorder;
    std::unique_ptr<System> sdlSystem;
    std::unique_ptr<System> window;
    std::unique_ptr<GraphicsBackend> gl;
    Platform platform;
    platform.paths = paths;
    platform.clock = &clock;
    platform.system = &headless;
    platform.input = &input;
    platform.graphics = &recording;
    platform.sound = &sound;
    platform.music = &music;
    if (args.audio.rfind("wave:", 0) == 0) {
        loopback = std::make_unique<AlOutput>(AlOutput::Kind::Loopback);
        alSound = std::make_unique<OpenAlSoundBackend>(*loopback);
        mp3Music = std::make_unique<Mpg123MusicBackend>(*loopback);
        platform.sound = alSound.get();
        platform.music = mp3Music.get();
        try {
            recorder = std::make_unique<WaveRecorder>(*loopback, args.audio.substr(5));
        } catch (const std::exception& e) { UsageError(e.what()); }
    }

    Game g(platform);
    // A recorded session names its seed; an explicit --seed still wins.
    g.random.Seed(session.hasSeed && !args.seedGiven ? session.seed : args.seed);
    std::unique_ptr<RecordedClock> recordedClock;
    // Recorded music positions stand in for the stream's own where a frame has them.
    RecordedMusic recordedMusic(*platform.music, session.music, session.musicLength, &g.frame.frameNumber);
    if (!session.music.empty() || !session.musicLength.empty()) platform.music = &recordedMusic;
    g.options.debugKeys = args.debugKeys;
    g.options.backBufferWidth = args.width;
    g.options.backBufferHeight = args.height;
    long frame = 0;
    int exitCode = 0;
    FrameTimes workMs;
    bool screenshotFailed = false;
    std::vector<bool> shot(args.screenshots.size());
    try {
        if (args.render == "gl") {
#ifdef TARNIX_HAVE_GL
            try {
                // A window of the back buffer's size: nothing is scaled, and a run does
                // not take over the screen.
                setenv("TARNIX_WINDOWED", "1", 0);
                auto sys = std::make_unique<SdlSystem>();
                window = std::make_unique<RunnerSystem>(sys.get());
                gl = std::make_unique<GlBackend>(*window);
                sdlSystem = std::move(sys);
                platform.system = window.get();
                platform.graphics = gl.get();
            } catch (const std::exception& e) { throw FatalError(std::string("--render gl: ") + e.what()); }
#else
            throw FatalError("--render gl: this build has no OpenGL backend");
#endif
        }
        platform.system->CreateRunWindow("TarnixEngine - Run", 312, 213);
        StartUp(g);
        while (!PollTimer1(g)) clock.Spin();
        g.frame.timer1Enabled = false;
        Inizio(g);
        if (!session.clock.empty()) {
            // A recorded session's frames read the clock readings they read live.
            recordedClock = std::make_unique<RecordedClock>(session.clock, &g.frame.frameNumber, clock.NowMs());
            platform.clock = recordedClock.get();
        }
        PrepareFrameLoop(g);
        // Only now is all the content loaded (the music last).
        const std::vector<std::string> differences = RecordingDifferences(g, session.recordedWith);
        for (const std::string& d : differences)
            std::fprintf(
                stderr, "tarnix-replay: %s%s; %s\n", args.strict ? "" : "warning: ", d.c_str(),
                args.strict ? "--strict refuses to replay it" : "the replay may not follow the recorded game");
        if (args.strict && !differences.empty())
            throw FatalError("the recording was made with other settings or content");
        if (!args.load.empty()) {
            const SaveOutcome loaded = LoadGameFrom(g, args.load);
            if (!loaded.ok) throw FatalError("--load: " + loaded.detail);
            // A save holds a frame as it ended; the music moves on by that frame's 20 ms
            // before the next one reads it, as it does between any two frames.
            if (recorder) recorder->RecordFrame();
            else music.Advance(0.02);
        }
        try {
            for (frame = 0; args.frames == 0 || frame < args.frames; ++frame) {
                input.BeginFrame(static_cast<int>(frame));
                auto t0 = std::chrono::steady_clock::now();
                RunFrame(g);
                auto t1 = std::chrono::steady_clock::now();
                const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
                workMs.Add(ms);
                if (frameTimes.IsOpen()) frameTimes.Printf("%ld,%.3f\n", frame, ms);
                // Where the save key's save would be made: before the music moves on.
                for (const auto& [f, file] : args.saves)
                    if (f == frame) {
                        const SaveOutcome saved = SaveGameTo(g, file);
                        if (!saved.ok) throw FatalError("--save-at: " + saved.detail);
                    }
                if (recorder) recorder->RecordFrame();
                else music.Advance(0.02);
                for (size_t i = 0; i < args.screenshots.size(); ++i)
                    if (const auto& [f, file] = args.screenshots[i]; f == frame) {
                        shot[i] = true;
                        const std::string why = SavePng(g.device().ReadFrame(), file);
                        if (!why.empty()) {
                            std::fprintf(stderr, "tarnix-replay: cannot save the screenshot %s (frame %ld): %s\n",
                                         file.c_str(), f, why.c_str());
                            screenshotFailed = true;
                        }
                    }
                if (trace.IsOpen()) trace.Write(TraceLine(g, frame, frame == 0) + "\n");
            }
        } catch (const ProgramEnded&) {
            if (recorder) recorder->RecordFrame();
            else music.Advance(0.02);
            if (trace.IsOpen()) trace.Write(TraceLine(g, frame, frame == 0) + "\n");
            ++frame;
        }
    } catch (const FatalError& e) {
        std::fprintf(stderr, "tarnix-replay: %s\n", e.what());
        exitCode = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnix-replay: %s\n", e.what());
        exitCode = 1;
    }
    if (!CloseOutput(trace, "the trace") && exitCode == 0) exitCode = 1;
    for (size_t i = 0; i < args.screenshots.size(); ++i)
        if (exitCode == 0 && !shot[i]) {
            std::fprintf(stderr,
                         "tarnix-replay: no screenshot %s: the run ended after %ld frames, before frame %ld\n",
                         args.screenshots[i].second.c_str(), frame, args.screenshots[i].first);
            screenshotFailed = true;
        }
    if (screenshotFailed && exitCode == 0) exitCode = 1;
    if (recorder && !recorder->Finish()) {
        std::fprintf(stderr, "tarnix-replay: cannot write the sound %s: %s\n", args.audio.substr(5).c_str(),
                     recorder->why().c_str());
        if (exitCode == 0) exitCode = 1;
    }
    if (!CloseOutput(frameTimes, "the frame times") && exitCode == 0) exitCode = 1;
    // Frame times of a run that failed would be taken for a whole run's.
    if (exitCode != 0) frameTimes.Discard();
    if (args.timedemo && exitCode == 0) {
        double seconds = workMs.TotalMs() / 1000.0;
        std::printf("timedemo: frames=%zu seconds=%.3f fps=%.1f p50_ms=%.3f p99_ms=%.3f max_ms=%.3f\n",
                    workMs.Count(), seconds, seconds > 0 ? static_cast<double>(workMs.Count()) / seconds : 0.0,
                    workMs.Percentile(0.5), workMs.Percentile(0.99), workMs.MaxMs());
    }
    return exitCode;
}
