// tarnix --record: a live session (an uneven clock, input that changes between
// reads) written down by the recorder and replayed by tarnix-replay.
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/frame/recorded_with.h"
#include "game/settings/settings.h"
#include "platform/sys/session_record.h"
#include "support/play_game.h"
#include "support/replay_folder.h"
#include "support/test_game.h"
#include "support/text_lines.h"
#include "tools/replay/script.h"
#include "tools/replay/trace.h"

namespace {

// Real time as a game sees it: every read finds a little more of it gone, and
// now and then a frame stalls well past its 20 ms.
class UnevenClock : public Clock {
public:
    // Read n moves the time by n * 7 % 3, which runs 1, 2, 0 and again 1, 2, 0: it sometimes
    // stands still but averages 1 ms a read. Every 97th read adds 37 ms. Only the number of reads
    // and spins counts, so the uneven times are the same for the same calls.
    int32_t NowMs() override {
        ++reads_;
        now_ += (reads_ * 7) % 3;
        if (reads_ % 97 == 0) now_ += 37;
        return now_;
    }
    void Spin() override { now_ += 1; }

private:
    int32_t now_ = 5000;
    int64_t reads_ = 0;
};

// A player's hands: keys and buttons change from one read to the next, and the
// mouse moves on every read, as a real device does within a frame.
class RestlessInput : public Input {
public:
    bool CreateKeyboard() override { return true; }
    bool CreateMouse() override { return true; }
    void ReadKeyboard(KeyState& s) override {
        s.fill(0);
        const int r = keyReads_++;
        if ((r / 3) % 50 < 30) s[200] = 0x80;    // forward
        if ((r / 5) % 40 > 33) s[205] = 0x80;    // strafe right
        if ((r / 4) % 60 == 20) s[157] = 0x80;   // jump
        if ((r / 7) % 9 == 4) s[42] = 0x80;      // walk
    }
    void ReadMouse(MouseState& m) override {
        const int r = mouseReads_++;
        m = MouseState{};
        m.x = (r * 7) % 11 - 5;
        m.y = (r * 3) % 7 - 3;
        m.z = r % 23 == 0 ? 120 : 0;
        m.buttons[0] = (r / 10) % 3 == 0 ? 0x80 : 0;
    }

private:
    int keyReads_ = 0, mouseReads_ = 0;
};

// Music that plays on in real time: its position has moved on at every read.
class PlayingMusic : public MusicBackend {
    class Stream : public MusicStream {
    public:
        bool Run() override { return true; }
        double CurrentPosition() override { return position += 0.0213; }
        bool SetCurrentPosition(double s) override {
            position = s;
            return true;
        }
        double StopTime() override { return 3.0; }
        bool SetVolume(long) override { return true; }
        bool SetBalance(long) override { return true; }
        bool SetRate(double) override { return true; }
        double position = 0;
    };

public:
    std::unique_ptr<MusicStream> Open(const std::string&, std::string&) override {
        return std::make_unique<Stream>();
    }
};

}   // namespace

namespace {
// Records `frames` frames of a live-like session on the program folder `folder` into
// `script`, as the live program does it: start-up, the timer, Inizio, the music and
// what the session is played with, then frames. Returns each frame's trace line.
std::vector<std::string> RecordLiveSession(const std::string& folder, const std::string& script, long frames) {
    std::vector<std::string> live;
    {
        UnevenClock clock;
        RestlessInput hands;
        HeadlessSystem system;
        RecordingBackend graphics;
        graphics.keepLog = false;
        PlayingMusic music;
        NullSoundBackend sound;
        Platform platform;
        platform.paths = PortablePaths(folder);
        platform.system = &system;
        platform.graphics = &graphics;
        platform.sound = &sound;
        Game g(platform);
        OutputFile out;
        EXPECT_TRUE(out.Open(script)) << out.why();
        SessionRecorder recorder(hands, clock, out, 123456789, &g.frame.frameNumber);
        platform.input = &recorder.input();
        platform.clock = &recorder.clock();
        platform.music = &recorder.music(music);
        g.random.Seed(123456789);
        // The live program's sequence: start-up, the timer, Inizio, then frames.
        StartUp(g);
        while (!PollTimer1(g)) {}
        Inizio(g);
        recorder.Start();
        PrepareFrameLoop(g);
        recorder.WriteLines(RecordedWithLines(g));
        for (long frame = 0; frame < frames; ++frame) {
            RunFrame(g);
            live.push_back(TraceLine(g, frame, frame == 0));
        }
        recorder.Finish();
        EXPECT_TRUE(out.Close()) << out.why();
    }
    return live;
}
}   // namespace

TEST(Record, ALiveSessionReplaysToTheSameTrace) {
    if (!std::filesystem::exists(DistFolder() + "/Meshes/Tempio/Caverne.x")) GTEST_SKIP() << "no demo content";
    ReplayFolder f;
    const std::string script = f.dir.path() + "/session.txt";
    const long kFrames = 160;
    const std::vector<std::string> live = RecordLiveSession(f.dir.path(), script, kFrames);
    const std::string recorded = f.dir.Read("session.txt");
    EXPECT_NE(recorded.find("0 seed 123456789\n"), std::string::npos);
    EXPECT_NE(recorded.find(" clock "), std::string::npos);
    EXPECT_NE(recorded.find(" music "), std::string::npos);
    EXPECT_NE(recorded.find(" mouse "), std::string::npos);
    EXPECT_NE(recorded.find(" button 0 down"), std::string::npos);
    EXPECT_NE(recorded.find("\n0 settings Save/ImpGrafiche.txt 0|0|True|True|False|5|0|False|False|True\n"
                            "0 settings Save/Tasti.txt 200|208|203|205|157|0|1|2|25|63|66\n"),
              std::string::npos)
        << recorded.substr(0, 700);
    EXPECT_NE(recorded.find("\n0 content "), std::string::npos);
    EXPECT_NE(recorded.find(" Sounds/Background/Main.mp3\n"), std::string::npos);

    std::string output;
    const std::string trace = f.dir.path() + "/replayed.jsonl";
    ASSERT_EQ(f.Run("--strict --script " + script + " --frames " + std::to_string(kFrames) + " --trace " + trace,
                    output),
              0)
        << output;
    EXPECT_EQ(output.find("warning"), std::string::npos) << output;
    const std::vector<std::string> replayed = Lines(f.dir.Read("replayed.jsonl"));
    ASSERT_EQ(replayed.size(), live.size());
    for (size_t i = 0; i < live.size(); ++i) ASSERT_EQ(replayed[i], live[i]) << "frame " << i;

    // The clock readings and music positions are what made the frames: without
    // them the replay differs.
    std::string inputOnly;
    for (const std::string& l : Lines(recorded))
        if (l.find(" clock ") == std::string::npos && l.find(" music") == std::string::npos) inputOnly += l + "\n";
    f.dir.Write("input-only.txt", inputOnly);
    output.clear();
    ASSERT_EQ(f.Run("--script " + f.dir.path() + "/input-only.txt --frames " + std::to_string(kFrames) +
                        " --trace " + trace,
                    output),
              0)
        << output;
    EXPECT_NE(Lines(f.dir.Read("replayed.jsonl")), live);
}

namespace {
// Frames of a session as the game reads them: keys, mouse, the clock.
void PlayFrames(SessionRecorder& recorder, int64_t& frame, int64_t count) {
    for (int64_t end = frame + count; frame < end; ++frame) {
        KeyState keys{};
        MouseState mouse;
        recorder.input().ReadKeyboard(keys);
        recorder.input().ReadMouse(mouse);
        recorder.clock().NowMs();
    }
}

// A recording to `path` of 400 frames, whose file may not grow past `limit` bytes
// (as on a nearly full disk), in a child process: what the failure handler was
// told, each call on a line "frame: why", and whether the input went on.
std::string RecordUnderLimit(const std::string& path, rlim_t limit) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit l{limit, limit};
        setrlimit(RLIMIT_FSIZE, &l);
        std::string told;
        {
            UnevenClock clock;
            RestlessInput hands;
            OutputFile out;
            int64_t frame = 0;
            if (!out.Open(path)) _exit(3);
            SessionRecorder recorder(hands, clock, out, 1, &frame);
            recorder.SetFailureHandler(
                [&](const std::string& why) { told += std::to_string(frame) + ": " + why + "\n"; });
            recorder.Start();
            PlayFrames(recorder, frame, 400);
            // After the failure the game reads the live mouse: it moves on every read.
            MouseState a, b;
            recorder.input().ReadMouse(a);
            recorder.input().ReadMouse(b);
            if (a.x == 0 && a.y == 0 && b.x == 0 && b.y == 0) told += "the input stopped\n";
            recorder.Finish();
            out.Close();
        }
        (void)!write(fds[1], told.data(), told.size());
        _exit(0);
    }
    close(fds[1]);
    std::string told;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) told.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return told;
}
}   // namespace

// A full disk at the start, or one that fills during the session: the handler
// hears of it once, with the reason, and the game goes on with the live input.
TEST(Record, ARecordingThatCannotBeWrittenIsToldOnceAndTheGamePlaysOn) {
    {
        UnevenClock clock;
        RestlessInput hands;
        OutputFile out;
        ASSERT_TRUE(out.Open("/dev/full"));
        int64_t frame = 0;
        SessionRecorder recorder(hands, clock, out, 1, &frame);
        std::vector<std::string> told;
        recorder.SetFailureHandler([&](const std::string& why) { told.push_back(why); });
        recorder.Start();
        EXPECT_EQ(told, std::vector<std::string>{"No space left on device"});
        PlayFrames(recorder, frame, 50);
        recorder.Finish();
        EXPECT_FALSE(out.Close());
        EXPECT_EQ(told.size(), 1u);
        EXPECT_TRUE(recorder.failed());
    }
    TempFolder dir;
    const std::string path = dir.path() + "/session.txt";
    const std::string told = RecordUnderLimit(path, 4096);
    ASSERT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    const long frame = std::stol(told);
    EXPECT_GT(frame, 0) << told;
    EXPECT_LT(frame, 400) << told;
    EXPECT_NE(told.find(": File too large\n"), std::string::npos) << told;
    EXPECT_LE(std::filesystem::file_size(path), 4096u);
}

// Replayed on other settings or content, a recording says what differs, naming the
// file and the values; --strict refuses to replay it.
TEST(Record, AReplayOnOtherSettingsOrContentSaysWhatDiffers) {
    namespace fs = std::filesystem;
    if (!fs::exists(DistFolder() + "/Meshes/Tempio/Caverne.x")) GTEST_SKIP() << "no demo content";
    ReplayFolder f;
    const std::string script = f.dir.path() + "/session.txt";
    RecordLiveSession(f.dir.path(), script, 20);
    const std::string keys = KeyBindingsPath(f.dir.path()), settings = GameSettingsPath(f.dir.path());
    const std::string made = " is not what the recording was made with: ";
    const std::string warned = "; the replay may not follow the recorded game\n";
    // A sound of the content with one byte changed, the rest of it as built.
    auto changeASound = [&] {
        const fs::path sounds = fs::path(f.dir.path()) / "Sounds";
        fs::remove(sounds);
        for (const auto& e : fs::recursive_directory_iterator(fs::path(DistFolder()) / "Sounds")) {
            const fs::path to = sounds / fs::relative(e.path(), fs::path(DistFolder()) / "Sounds");
            if (e.is_directory()) fs::create_directories(to);
            else if (e.path().filename() != "Fuoco.wav") fs::create_symlink(e.path(), to);
        }
        std::ifstream in(fs::path(DistFolder()) / "Sounds/Obj/Fuoco.wav", std::ios::binary);
        std::string wav(std::istreambuf_iterator<char>(in), {});
        wav.back() = static_cast<char>(wav.back() ^ 1);
        f.dir.Write("Sounds/Obj/Fuoco.wav", wav);
        return wav.size();
    };
    KeyBindings swapped = DefaultKeyBindings();
    std::swap(swapped.forwardKey, swapped.backKey);
    GameSettings nearer = DefaultGameSettings();
    nearer.viewDistance = 3;
    const struct {
        const char* name;
        std::function<std::string()> change;
    } cases[] = {
        {"Up and Down swapped",
         [&] {
             WriteKeyBindingsFile(keys, swapped);
             return keys + made + "forwardKey is 208, recorded 200 and backKey is 200, recorded 208";
         }},
        {"a shorter view",
         [&] {
             WriteKeyBindingsFile(keys, DefaultKeyBindings());
             WriteGameSettingsFile(settings, nearer);
             return settings + made + "viewDistance is 3, recorded 5";
         }},
        {"a sound changed",
         [&] {
             WriteGameSettingsFile(settings, DefaultGameSettings());
             const size_t size = changeASound();
             return "the content in " + f.dir.path() + made + "Sounds/Obj/Fuoco.wav differs: the same " +
                    std::to_string(size) + " bytes but other contents";
         }},
    };
    for (const auto& c : cases) {
        const std::string difference = c.change();
        std::string output;
        EXPECT_EQ(f.Run("--script " + script + " --frames 20", output), 0) << c.name << ": " << output;
        EXPECT_NE(output.find("tarnix-replay: warning: " + difference + warned), std::string::npos)
            << c.name << ": " << output;
        output.clear();
        EXPECT_EQ(f.Run("--strict --script " + script + " --frames 20", output), 1) << c.name << ": " << output;
        EXPECT_NE(output.find("tarnix-replay: " + difference + "; --strict refuses to replay it\n"),
                  std::string::npos)
            << c.name << ": " << output;
        EXPECT_NE(output.find("tarnix-replay: the recording was made with other settings or content\n"),
                  std::string::npos)
            << c.name << ": " << output;
    }
}

// The program itself: a recording it cannot open, or cannot write, is told (in a box,
// kept to stderr here) once, and the game plays on until closed.
TEST(Record, TheGameTellsARecordingItCannotWriteAndPlaysOn) {
    if (!HaveDisplay()) GTEST_SKIP() << "needs a display";
    if (!std::filesystem::exists(DistFolder() + "/Meshes/Tempio/Caverne.x")) GTEST_SKIP() << "no demo content";
    TempFolder tmp;
    const struct {
        std::string path, why;
    } cases[] = {
        {"/dev/full", "No space left on device"},
        {tmp.path() + "/no/such/folder/session.txt", "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(tmp.path() + "/stderr.txt");
        const auto started = std::chrono::steady_clock::now();
        const GameRun r =
            PlayGame(tmp, {"ALSOFT_DRIVERS=null"},
                     [&] {
                         return tmp.Read("stderr.txt").find("Cannot write the recording") != std::string::npos &&
                                std::chrono::steady_clock::now() - started > std::chrono::seconds(2);
                     },
                     {"--record", c.path});
        EXPECT_TRUE(r.ended) << "not playing on: " << r.err;
        ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
        EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
        const std::string notice = "TarnixEngine: Cannot write the recording " + c.path + ": " + c.why +
                                   ". The game goes on without recording.\n";
        const size_t at = r.err.find(notice);
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Cannot write the recording", at + notice.size()), std::string::npos)
            << "told twice: " << r.err;
    }
}

TEST(Record, SessionCommandsAreCheckedLikeTheOthers) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"0 seed", "seed takes one whole number"},
        {"0 seed -4", "seed takes one whole number"},
        {"0 seed 12x", "seed takes one whole number"},
        {"0 seed 1 2", "seed takes one whole number"},
        {"3 clock", "clock needs at least one reading"},
        {"3 clock 20 4.5", "\"4.5\" is not a clock reading in ms (0 to 1073741823)"},
        {"3 clock 99999999999", "\"99999999999\" is not a clock reading in ms (0 to 1073741823)"},
        {"3 clock -1", "\"-1\" is not a clock reading in ms (0 to 1073741823)"},
        {"3 clock 2147483647", "\"2147483647\" is not a clock reading in ms (0 to 1073741823)"},
        {"3 clock 1073741824", "\"1073741824\" is not a clock reading in ms (0 to 1073741823)"},
        {"3 music", "music needs at least one reading"},
        {"3 music 1.5 nan", "\"nan\" is not a time in seconds"},
        {"3 musiclength 2s", "\"2s\" is not a time in seconds"},
        {"0 settings Save/Tasti.txt", "settings takes a file name and its text, one word"},
        {"0 settings Save/Other.txt 1|2", "settings names Save/ImpGrafiche.txt or Save/Tasti.txt"},
        {"0 settings Save/Tasti.txt 200|208",
         "the recorded Save/Tasti.txt line 3: input past end of file: the file has 2 lines, 11 are needed"},
        {"0 settings Save/ImpGrafiche.txt 0|0|True|True|False|40000|0|False|False|True",
         "the recorded Save/ImpGrafiche.txt line 6: overflow: 40000 is not a 16-bit integer"},
        {"3 content 1 0000000000000000 a", "content belongs to frame 0, the start the recording was made from"},
        {"0 content 1 00000000000000zz a", "the hash is not 16 hex digits"},
        {"0 content 1 0000000000000000", "content takes SIZE HASH PATH"},
        {"0 content 1 0000000000000000 a%4", "the path has a % that is not followed by two hex digits"},
    };
    for (const Case& c : cases) {
        ScriptedInput input;
        ScriptSession session;
        std::string error;
        EXPECT_FALSE(LoadScript(std::string("1 down 200\n") + c.line + "\n", input, error, &session)) << c.line;
        EXPECT_EQ(error, std::string("script line 2: ") + c.error) << c.line;
    }
    ScriptedInput input;
    ScriptSession session;
    std::string error;
    // Lines in any order; the readings in frame order only go forward.
    ASSERT_TRUE(
        LoadScript("0 seed 18446744073709551615\n6 clock 200 1073741823\n4 clock 100 100 107\n4 clock 130\n"
                   "5 clock 150\n",
                   input, error, &session))
        << error;
    EXPECT_TRUE(session.hasSeed);
    EXPECT_EQ(session.seed, 18446744073709551615ull);
    EXPECT_EQ(session.clock[4], (std::vector<int32_t>{100, 100, 107, 130}));
    EXPECT_EQ(session.clock[5], (std::vector<int32_t>{150}));
    EXPECT_EQ(session.clock[6], (std::vector<int32_t>{200, 1073741823}));
}

// What would overflow, or have a frame spin through the virtual clock, is refused
// with its line: motion adding up past the limit, a clock reading before one already
// read (in frame order, however the lines are ordered).
TEST(Record, ScriptValuesPastTheLimitsOrBackInTimeAreRefusedByLine) {
    std::string manyMoves;
    for (int i = 0; i < 2200; ++i) manyMoves += "5 mouse 1000000 -1000000 1000000\n";
    const std::string motion =
        "the mouse motion of frame 5 goes past 1000000 either way (DX DY WHEEL add up over the frame's lines)";
    const struct {
        std::string script, error;
    } cases[] = {
        {manyMoves, "script line 2: " + motion},
        {"5 mouse 1000001 0\n", "script line 1: " + motion},
        {"5 mouse 0 0 -99999999999999999999\n", "script line 1: mouse motion must be whole numbers"},
        {"5 mouse 600000 0\n5 mouse 0 600000\n5 mouse 500000 0\n", "script line 3: " + motion},
        {"2 clock 500\n3 clock 5\n",
         "script line 2: clock reading 5 goes back in time from 500 (read in frame 2): the clock never goes back"},
        {"2 clock 30 20\n",
         "script line 1: clock reading 20 goes back in time from 30 (read in frame 2): the clock never goes back"},
        {"3 clock 500\n2 clock 600\n",
         "script line 2: clock reading 600 is later than 500, read after it in frame 3: the clock never goes "
         "back"},
        {"4 clock 10\n2 clock 5\n3 clock 7 11\n",
         "script line 3: clock reading 11 is later than 10, read after it in frame 4: the clock never goes back"},
        {"0 content 1 0000000000000000 a\n0 content 2 0000000000000001 a\n",
         "script line 2: \"a\" is listed twice"},
        {"4 clock 10\n4 clock 9\n",
         "script line 2: clock reading 9 goes back in time from 10 (read in frame 4): the clock never goes back"},
    };
    for (const auto& c : cases) {
        ScriptedInput input;
        ScriptSession session;
        std::string error;
        EXPECT_FALSE(LoadScript(c.script, input, error, &session)) << c.script.substr(0, 80);
        EXPECT_EQ(error, c.error) << c.script.substr(0, 80);
    }
    // The largest motion in one frame, and more frames of it than a read takes away:
    // what piles up stops at the end of 32 bits.
    ScriptedInput input;
    std::string script;
    for (int f = 0; f < 2200; ++f) script += std::to_string(f) + " mouse 1000000 -1000000 -1000000\n";
    std::string error;
    ASSERT_TRUE(LoadScript(script, input, error)) << error;
    input.BeginFrame(2199);
    MouseState m;
    input.ReadMouse(m);
    EXPECT_EQ(m.x, INT32_MAX);
    EXPECT_EQ(m.y, INT32_MIN);
    EXPECT_EQ(m.z, INT32_MIN);
}

TEST(Record, RecordedClockGivesEachFrameItsReadingsThenHolds) {
    // The clock follows this counter through the pointer, so assigning to it is what moves the
    // clock to another frame.
    int64_t frame = 0;
    RecordedClock clock({{0, {40, 41}}, {2, {90}}}, &frame, 7);
    EXPECT_EQ(clock.NowMs(), 40);
    EXPECT_EQ(clock.NowMs(), 41);
    // Both readings of frame 0 are used up, so the last one is given again.
    EXPECT_EQ(clock.NowMs(), 41);
    frame = 1;   // nothing recorded: the time holds, and a wait moves it on
    EXPECT_EQ(clock.NowMs(), 41);
    // Starting at 41 with 20 ms to wait, the clock gets to 61 by spinning alone; the reading
    // recorded for frame 2 then replaces that time.
    SpinUntilElapsed(clock, 41, 20);
    EXPECT_EQ(clock.NowMs(), 61);
    frame = 2;
    EXPECT_EQ(clock.NowMs(), 90);
}
