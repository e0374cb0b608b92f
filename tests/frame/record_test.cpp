// tarnix --record: a live session (an uneven clock, input that changes between
// reads) written down by the recorder and replayed by tarnix-replay.
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sstream>
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/settings/settings.h"
#include "platform/sys/session_record.h"
#include "support/play_game.h"
#include "support/replay_folder.h"
#include "support/test_game.h"
#include "tools/replay/script.h"
#include "tools/replay/trace.h"

namespace {

// Real time as a game sees it: every read finds a little more of it gone, and
// now and then a frame stalls well past its 20 ms.
class UnevenClock : public Clock {
public:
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
        if ((r / 3) % 50 < 30) s[200] = 0x80;                 // forward
        if ((r / 5) % 40 > 33) s[205] = 0x80;                 // strafe right
        if ((r / 4) % 60 == 20) s[157] = 0x80;                // jump
        if ((r / 7) % 9 == 4) s[42] = 0x80;                   // walk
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
        bool SetCurrentPosition(double s) override { position = s; return true; }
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

std::vector<std::string> Lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

TEST(Record, ALiveSessionReplaysToTheSameTrace) {
    if (!std::filesystem::exists(DistFolder() + "/Meshes/Tempio/Caverne.x")) GTEST_SKIP() << "no demo content";
    ReplayFolder f;
    const std::string script = f.dir.path() + "/session.txt";
    const long kFrames = 160;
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
        platform.paths = PortablePaths(f.dir.path());
        platform.system = &system;
        platform.graphics = &graphics;
        platform.sound = &sound;
        Game g(platform);
        OutputFile out;
        ASSERT_TRUE(out.Open(script)) << out.why();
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
        for (long frame = 0; frame < kFrames; ++frame) {
            RunFrame(g);
            live.push_back(TraceLine(g, frame, frame == 0));
        }
        recorder.Finish();
        ASSERT_TRUE(out.Close()) << out.why();
    }
    const std::string recorded = f.dir.Read("session.txt");
    EXPECT_NE(recorded.find("0 seed 123456789\n"), std::string::npos);
    EXPECT_NE(recorded.find(" clock "), std::string::npos);
    EXPECT_NE(recorded.find(" music "), std::string::npos);
    EXPECT_NE(recorded.find(" mouse "), std::string::npos);
    EXPECT_NE(recorded.find(" button 0 down"), std::string::npos);

    std::string output;
    const std::string trace = f.dir.path() + "/replayed.jsonl";
    ASSERT_EQ(f.Run("--script " + script + " --frames " + std::to_string(kFrames) + " --trace " + trace, output), 0)
        << output;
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
                    " --trace " + trace, output), 0)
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
            recorder.SetFailureHandler([&](const std::string& why) { told += std::to_string(frame) + ": " + why + "\n"; });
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
}  // namespace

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

// The program itself: a recording it cannot open, or cannot write, is told (in a box,
// kept to stderr here) once, and the game plays on until closed.
TEST(Record, TheGameTellsARecordingItCannotWriteAndPlaysOn) {
    if (!HaveDisplay()) GTEST_SKIP() << "needs a display";
    if (!std::filesystem::exists(DistFolder() + "/Meshes/Tempio/Caverne.x")) GTEST_SKIP() << "no demo content";
    TempFolder tmp;
    const struct { std::string path, why; } cases[] = {
        {"/dev/full", "No space left on device"},
        {tmp.path() + "/no/such/folder/session.txt", "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(tmp.path() + "/stderr.txt");
        const auto started = std::chrono::steady_clock::now();
        const GameRun r = PlayGame(tmp, {"ALSOFT_DRIVERS=null"}, [&] {
            return tmp.Read("stderr.txt").find("Cannot write the recording") != std::string::npos &&
                   std::chrono::steady_clock::now() - started > std::chrono::seconds(2);
        }, {"--record", c.path});
        EXPECT_TRUE(r.ended) << "not playing on: " << r.err;
        ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
        EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
        const std::string notice = "TarnixEngine: Cannot write the recording " + c.path + ": " + c.why +
                                   ". The game goes on without recording.\n";
        const size_t at = r.err.find(notice);
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Cannot write the recording", at + notice.size()), std::string::npos) << "told twice: " << r.err;
    }
}

TEST(Record, SessionCommandsAreCheckedLikeTheOthers) {
    struct Case { const char* line; const char* error; };
    const Case cases[] = {
        {"0 seed", "seed takes one whole number"},
        {"0 seed -4", "seed takes one whole number"},
        {"0 seed 12x", "seed takes one whole number"},
        {"0 seed 1 2", "seed takes one whole number"},
        {"3 clock", "clock needs at least one reading"},
        {"3 clock 20 4.5", "\"4.5\" is not a clock reading in ms"},
        {"3 clock 99999999999", "\"99999999999\" is not a clock reading in ms"},
        {"3 music", "music needs at least one reading"},
        {"3 music 1.5 nan", "\"nan\" is not a time in seconds"},
        {"3 musiclength 2s", "\"2s\" is not a time in seconds"},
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
    ASSERT_TRUE(LoadScript("0 seed 18446744073709551615\n4 clock 100 100 -7\n4 clock 130\n", input, error, &session))
        << error;
    EXPECT_TRUE(session.hasSeed);
    EXPECT_EQ(session.seed, 18446744073709551615ull);
    EXPECT_EQ(session.clock[4], (std::vector<int32_t>{100, 100, -7, 130}));
}

TEST(Record, RecordedClockGivesEachFrameItsReadingsThenHolds) {
    int64_t frame = 0;
    RecordedClock clock({{0, {40, 41}}, {2, {90}}}, &frame, 7);
    EXPECT_EQ(clock.NowMs(), 40);
    EXPECT_EQ(clock.NowMs(), 41);
    EXPECT_EQ(clock.NowMs(), 41);
    frame = 1;   // nothing recorded: the time holds, and a wait moves it on
    EXPECT_EQ(clock.NowMs(), 41);
    SpinUntilElapsed(clock, 41, 20);
    EXPECT_EQ(clock.NowMs(), 61);
    frame = 2;
    EXPECT_EQ(clock.NowMs(), 90);
}
