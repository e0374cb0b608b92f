// tarnix-replay run as a program on a program folder of the test's own.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "support/replay_folder.h"

namespace {

struct RunResult {
    int exitCode = -1;
    std::string output;   // stdout and stderr
    long peakKb = 0;
};

// Runs the built runner with `args`, its output caught and its peak memory read.
// A `fileLimit` (bytes) makes every write past it fail, as a full disk would.
RunResult Replay(const std::vector<std::string>& args, bool measuringMemory = false, rlim_t fileLimit = 0) {
    RunResult run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        if (measuringMemory) {   // freed memory held back by AddressSanitizer would read as growth
            const char* asan = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":quarantine_size_mb=0").c_str(), 1);
        }
        const std::string program = DistFolder() + "/tarnix-replay";
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (fileLimit) {
            signal(SIGXFSZ, SIG_IGN);   // kept across exec: the write fails with EFBIG instead
            const rlimit limit{fileLimit, fileLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        alarm(120);   // kept across exec: a run that blocks ends as a failure
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) run.output.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKb = usage.ru_maxrss;
    return run;
}

}   // namespace

// Memory of a --render none run must not grow with its length: twenty times the
// frames may cost no more than a few MB of noise (it grew ~95 bytes a frame).
TEST(Runner, LongHeadlessRunsStayFlat) {
    ReplayFolder f;
    const RunResult shortRun = Replay({"--data", f.dir.path(), "--frames", "10000", "--timedemo"}, true);
    const RunResult longRun = Replay({"--data", f.dir.path(), "--frames", "200000", "--timedemo"}, true);
    ASSERT_EQ(shortRun.exitCode, 0) << shortRun.output;
    ASSERT_EQ(longRun.exitCode, 0) << longRun.output;
    EXPECT_NE(longRun.output.find("timedemo: frames=200000 "), std::string::npos) << longRun.output;
    EXPECT_LT(longRun.peakKb - shortRun.peakKb, 4 * 1024)
        << "peak " << shortRun.peakKb << " KB after 10000 frames, " << longRun.peakKb << " KB after 200000";
}

// Each refusal says what is wrong and exits non-zero before the run writes
// anything: a folder that is no program folder keeps no Save/ from it.
TEST(Runner, BadOptionsAreRefusedWithTheirReason) {
    ReplayFolder f;
    TempFolder empty;
    const std::string data = f.dir.path();
    const std::string longLine = f.dir.Write("long.txt", "\x1B" + std::string(1 << 20, '7') + " down 1\n");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--data", data, "--frames", "3", "--script", longLine},
         longLine + ": script line 1: \"\\x1B" + std::string(39, '7') +
             "\"... (1048577 bytes) is not a frame number"},
        {{"--data", data, "--frames", "3", "--script", data},
         "cannot read the script " + data + ": is a directory, not a file"},
        {{"--data", data, "--size", "100000x768"}, "--size 100000x768: each side must be 1 to 8192"},
        {{"--data", data, "--size", "0x768"}, "--size 0x768: each side must be 1 to 8192"},
        {{"--data", empty.path()}, "--data " + empty.path() + " holds no game data (no Meshes folder)"},
        {{"--data", ""}, "--data needs a folder"},
        {{"--data", data, "--frames", "5", "--render", "gl", "--screenshot", "5:x.png"},
         "--screenshot frame 5 is past the run's end (--frames 5 runs frames 0 to 4)"},
        {{"--data", data, "--frames", "3", "--screenshot", "1:x.png"}, "--screenshot needs --render gl"},
    };
    for (const auto& c : cases) {
        const RunResult run = Replay(c.args);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(std::string("tarnix-replay: ") + c.message), std::string::npos) << run.output;
    }
    EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
}

// A file the run writes that cannot be written whole (a full disk, a file size
// limit) fails the run with the reason, also when only the close finds out, and
// what was written of it is removed; a device in the file's place is left alone.
TEST(Runner, AnOutputThatCannotBeWrittenWholeFailsTheRunAndIsRemoved) {
    ReplayFolder f;
    const std::string data = f.dir.path();
    const struct {
        std::vector<std::string> args;
        rlim_t limit;
        std::string file, message;
    } cases[] = {
        // One frame's line sits in the buffer until the close.
        {{"--frames", "1", "--trace", "/dev/full"},
         0,
         "",
         "cannot write the trace /dev/full: No space left on device"},
        {{"--frames", "300", "--trace", "/dev/full"},
         0,
         "",
         "cannot write the trace /dev/full: No space left on device"},
        {{"--frames", "300", "--trace", data + "/t.jsonl"},
         65536,
         data + "/t.jsonl",
         "cannot write the trace " + data + "/t.jsonl: File too large"},
        {{"--frames", "300", "--audio", "wave:" + data + "/a.wav"},
         65536,
         data + "/a.wav",
         "cannot write the sound " + data + "/a.wav: File too large"},
        {{"--frames", "300", "--timedemo-csv", data + "/t.csv"},
         1024,
         data + "/t.csv",
         "cannot write the frame times " + data + "/t.csv: File too large"},
        {{"--frames", "3", "--timedemo-csv", "/dev/full"},
         0,
         "",
         "cannot write the frame times /dev/full: No space left on device"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--data", data};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = Replay(args, false, c.limit);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("tarnix-replay: " + c.message + "\n"), std::string::npos) << run.output;
        if (!c.file.empty()) { EXPECT_FALSE(std::filesystem::exists(c.file)) << c.file; }
        struct stat st {};
        EXPECT_TRUE(stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) << "/dev/full was removed";
    }
}

// The settings files a first run writes are written once the content has loaded: a
// folder that only looks like a program folder gets nothing.
TEST(Runner, NothingIsWrittenIntoADataFolderUntilItsContentHasLoaded) {
    TempFolder hollow;
    for (const char* sub : {"Meshes", "Textures"}) std::filesystem::create_directory(hollow.path() + "/" + sub);
    const RunResult failed = Replay({"--data", hollow.path(), "--frames", "3"});
    EXPECT_EQ(failed.exitCode, 1) << failed.output;
    EXPECT_NE(failed.output.find("Caverne.x"), std::string::npos) << failed.output;
    EXPECT_FALSE(std::filesystem::exists(hollow.path() + "/Save")) << failed.output;

    ReplayFolder f;
    std::filesystem::remove_all(f.dir.path() + "/Save");
    const RunResult loaded = Replay({"--data", f.dir.path(), "--frames", "3"});
    EXPECT_EQ(loaded.exitCode, 0) << loaded.output;
    EXPECT_NE(loaded.output.find("Tasti.txt was missing: wrote the default key bindings"), std::string::npos)
        << loaded.output;
    EXPECT_EQ(f.dir.Read("Save/ImpGrafiche.txt"), FormatGameSettings(DefaultGameSettings()));
}

// One run on the real GL device (also in the sanitizer build, where system
// libraries' leaks are suppressed and ours are not): a picture is saved, and a
// picture that cannot be, or whose frame the run never reaches, is an error.
TEST(Runner, GlRunSavesScreenshotsAndNamesTheOnesItCannot) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    ReplayFolder f;
    const std::string data = f.dir.path(), good = data + "/frame2.png";
    f.dir.Write("escape.txt", "1 down 1\n");
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
        rlim_t limit = 0;
    } cases[] = {
        {{"--frames", "3", "--size", "320x240", "--screenshot", "2:" + good}, 0, ""},
        // A bare name goes where the player's files go: the program folder's, here.
        {{"--frames", "3", "--size", "320x240", "--screenshot", "1:bare.png"},
         0,
         "frame 1 goes to " + data + "/Screenshots/bare.png"},
        {{"--frames", "3", "--size", "320x240", "--screenshot", "1:" + data + "/no/such/folder/x.png"},
         1,
         "cannot save the screenshot " + data + "/no/such/folder/x.png (frame 1): No such file or directory"},
        {{"--script", data + "/escape.txt", "--size", "320x240", "--screenshot", "4:" + data + "/late.png"},
         1,
         "no screenshot " + data + "/late.png: the run ended after 2 frames, before frame 4"},
        // Cut short by a full disk: nothing is left of it.
        {{"--frames", "3", "--size", "320x240", "--screenshot", "1:" + data + "/cut.png"},
         1,
         "cannot save the screenshot " + data + "/cut.png (frame 1): File too large",
         4096},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--data", data, "--render", "gl"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = Replay(args, false, c.limit);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    EXPECT_EQ(f.dir.Read("frame2.png").rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(f.dir.Read("Screenshots/bare.png").rfind("\x89PNG", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(data + "/cut.png"));
}

// Something else in place of any data file the game reads is named and refused
// without being opened: a FIFO would block start-up for ever.
TEST(Runner, ADataFileThatIsNotAFileIsNamedAndNeverBlocks) {
    namespace fs = std::filesystem;
    if (!fs::exists(DistFolder() + "/Meshes/Tempio/Caverne.x")) GTEST_SKIP() << "no demo content";
    const char* files[] = {"Meshes/Tempio/Caverne.x", "Textures/Caverne/rock.tga", "Textures/Effects/Damage.tga",
                           "Meshes/Enemy/Uriel.avf",  "Sounds/Armi/Shotgun.wav",   "Sounds/Background/Main.mp3"};
    for (const char* file : files)
        for (bool fifo : {true, false}) {
            // Every file linked one by one, so one of them can be replaced.
            ReplayFolder f;
            for (const char* sub : {"Meshes", "Textures", "Sounds"}) {
                fs::remove(fs::path(f.dir.path()) / sub);
                for (const auto& e : fs::recursive_directory_iterator(fs::path(DistFolder()) / sub)) {
                    const fs::path to = fs::path(f.dir.path()) / fs::relative(e.path(), DistFolder());
                    if (e.is_directory()) fs::create_directories(to);
                    else fs::create_symlink(e.path(), to);
                }
            }
            const std::string path = f.dir.path() + "/" + file;
            fs::remove(path);
            if (fifo) ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
            else fs::create_directory(path);
            const RunResult run = Replay({"--data", f.dir.path(), "--frames", "2"});
            EXPECT_GE(run.exitCode, 0) << file << " blocked the run";
            EXPECT_NE(run.output.find(path), std::string::npos) << run.output;
        }
}
