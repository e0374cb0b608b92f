// The real game program under a display (CI: Xvfb), in a window, with no message
// box to wait on: started, watched until it is playing, then closed as a window
// manager would close it.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include "support/test_game.h"

struct GameRun {
    int status = -1;
    std::string err;
    bool ended = false;   // still running when asked to close
};

inline bool HaveDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

// Starts tarnix with `args` and `env` added, its stderr in tmp/stderr.txt, waits until
// `ready` says it is playing (or 60 s), then asks it to close and waits for it to end.
template <typename Ready>
GameRun PlayGame(const TempFolder& tmp, const std::vector<std::string>& env, Ready ready,
                 const std::vector<std::string>& args = {}) {
    const std::string errPath = tmp.path() + "/stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("TARNIX_WINDOWED", "1", 1);
        setenv("TARNIX_NO_MESSAGEBOX", "1", 1);
        // Tests beside this one open windows on the same display and take the focus.
        setenv("TARNIX_KEEP_PLAYING", "1", 1);
        setenv("LP_NUM_THREADS", "2", 0);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        if (!std::freopen(errPath.c_str(), "w", stderr)) _exit(126);
        const std::string exe = DistFolder() + "/tarnix";
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    GameRun r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && !ready()) {
        if (waitpid(pid, &r.status, WNOHANG) == pid) {
            r.err = tmp.Read("stderr.txt");
            return r;   // ended by itself
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGTERM);   // SDL turns it into a quit event: the window is closed
    waitpid(pid, &r.status, 0);
    r.ended = true;
    r.err = tmp.Read("stderr.txt");
    return r;
}
