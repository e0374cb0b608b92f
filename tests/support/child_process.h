// Runs a piece of a test in a forked child that cannot do what root can: as the
// user nobody when the tests run as root, so file permissions really apply. The
// child's stderr and the body's result come back as text; an alarm ends a child
// that blocks.
#pragma once
#include <csignal>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct ChildRun {
    bool started = false;    // false: no child could be made or privileges not dropped
    bool finished = false;   // exited on its own (not killed by the alarm or a signal)
    std::string output;      // stderr, then the body's result
};

inline ChildRun RunUnprivileged(const std::function<std::string()>& body, unsigned seconds = 20) {
    ChildRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            const uid_t uid = nobody ? nobody->pw_uid : 65534;
            const gid_t gid = nobody ? nobody->pw_gid : 65534;
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || geteuid() == 0) {
                (void)!write(fds[1], "\x01", 1);
                _exit(3);
            }
        }
        alarm(seconds);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& e) { result = std::string("exception: ") + e.what(); }
        (void)!write(fds[1], result.data(), result.size());
        _exit(0);
    }
    close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) run.output.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.started = run.output.rfind("\x01", 0) != 0;
    run.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}
