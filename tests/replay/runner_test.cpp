// tarnix-replay run as a program on a program folder of the test's own.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "game/settings/settings.h"
#include "support/test_game.h"

namespace {

struct RunResult {
    int exitCode = -1;
    std::string output;   // stdout and stderr
    long peakKb = 0;
};

// Runs the built runner with `args`, its output caught and its peak memory read.
RunResult Replay(const std::vector<std::string>& args) {
    RunResult run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        // Freed memory held back by AddressSanitizer would read as growth.
        setenv("ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=0", 1);
        const std::string program = DistFolder() + "/tarnix-replay";
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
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

// A program folder with the built content linked in and default settings.
struct RunnerFolder {
    TempFolder dir;
    RunnerFolder() {
        for (const char* sub : {"Meshes", "Textures", "Sounds"}) {
            const std::filesystem::path from = std::filesystem::path(DistFolder()) / sub;
            if (std::filesystem::exists(from))
                std::filesystem::create_directory_symlink(from, std::filesystem::path(dir.path()) / sub);
        }
        WriteGameSettingsFile(GameSettingsPath(dir.path()), DefaultGameSettings());
        WriteKeyBindingsFile(KeyBindingsPath(dir.path()), DefaultKeyBindings());
    }
    const std::string& path() const { return dir.path(); }
};

}  // namespace

// Memory of a --render none run must not grow with its length: twenty times the
// frames may cost no more than a few MB of noise (it grew ~95 bytes a frame).
TEST(Runner, LongHeadlessRunsStayFlat) {
    RunnerFolder f;
    const RunResult shortRun = Replay({"--data", f.path(), "--frames", "10000", "--timedemo"});
    const RunResult longRun = Replay({"--data", f.path(), "--frames", "200000", "--timedemo"});
    ASSERT_EQ(shortRun.exitCode, 0) << shortRun.output;
    ASSERT_EQ(longRun.exitCode, 0) << longRun.output;
    EXPECT_NE(longRun.output.find("timedemo: frames=200000 "), std::string::npos) << longRun.output;
    EXPECT_LT(longRun.peakKb - shortRun.peakKb, 4 * 1024)
        << "peak " << shortRun.peakKb << " KB after 10000 frames, " << longRun.peakKb << " KB after 200000";
}
